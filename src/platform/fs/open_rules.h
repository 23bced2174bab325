// What an open request asks of a file, the same for every file-system driver:
// whether it writes or deletes, whether its disposition replaces the file,
// and the attributes a new or replaced file gets.
#pragma once

#include "ntfile.h"
#include "wintypes.h"

namespace vh {

inline bool WantsWrite(ACCESS_MASK a) {
  return (a & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}
inline bool WantsDelete(ACCESS_MASK a) { return (a & (DELETE | GENERIC_ALL)) != 0; }

inline bool Replaces(ULONG disposition) {
  return disposition == FILE_SUPERSEDE || disposition == FILE_OVERWRITE || disposition == FILE_OVERWRITE_IF;
}

// Those asked for that a program may set, and archive for a file.
inline ULONG NewAttributes(ULONG asked, bool directory) {
  ULONG attributes = asked & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE);
  return directory ? attributes & ~FILE_ATTRIBUTE_ARCHIVE : attributes | FILE_ATTRIBUTE_ARCHIVE;
}

}  // namespace vh
