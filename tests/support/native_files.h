// Files on drive C: of the test process's machine through the native calls
// (NtCreateFile, NtReadFile, NtWriteFile, NtDeleteFile), as the programs
// reach them; the driver tests of every file system use them.
#pragma once

#include <cstdint>
#include <string>

#include "nt/ntapi.h"

namespace vhtest {

// name: below \DosDevices\C:\, such as u"dir\\file.dat".
NTSTATUS OpenFile(const std::u16string& name, ACCESS_MASK access, ULONG disposition, HANDLE& handle,
                  ULONG attributes = FILE_ATTRIBUTE_NORMAL, ULONG options = 0, ULONG_PTR* information = nullptr);
NTSTATUS WriteAt(HANDLE handle, std::int64_t offset, const std::string& bytes, ULONG_PTR* done = nullptr);
NTSTATUS ReadAt(HANDLE handle, std::int64_t offset, ULONG length, std::string& bytes);
NTSTATUS DeleteName(const std::u16string& name);

// Opens \DosDevices\C: as the programs do: read and write, shared, without buffering.
HANDLE OpenVolume();

// What every file system answers to each create disposition on a file that
// is absent or present (holding "old"), and what the file holds afterwards.
struct DispositionCase {
  const char* title;
  bool exists;
  ULONG disposition;
  NTSTATUS status;
  ULONG_PTR information;
  std::string content;  // afterwards: "old", the empty file, or "(absent)"
};
inline const DispositionCase kDispositionCases[] = {
    {"create, absent", false, FILE_CREATE, STATUS_SUCCESS, FILE_CREATED, ""},
    {"create, present", true, FILE_CREATE, STATUS_OBJECT_NAME_COLLISION, 0, "old"},
    {"open, absent", false, FILE_OPEN, STATUS_OBJECT_NAME_NOT_FOUND, 0, "(absent)"},
    {"open, present", true, FILE_OPEN, STATUS_SUCCESS, FILE_OPENED, "old"},
    {"open if, absent", false, FILE_OPEN_IF, STATUS_SUCCESS, FILE_CREATED, ""},
    {"open if, present", true, FILE_OPEN_IF, STATUS_SUCCESS, FILE_OPENED, "old"},
    {"overwrite, absent", false, FILE_OVERWRITE, STATUS_OBJECT_NAME_NOT_FOUND, 0, "(absent)"},
    {"overwrite, present", true, FILE_OVERWRITE, STATUS_SUCCESS, FILE_OVERWRITTEN, ""},
    {"overwrite if, absent", false, FILE_OVERWRITE_IF, STATUS_SUCCESS, FILE_CREATED, ""},
    {"overwrite if, present", true, FILE_OVERWRITE_IF, STATUS_SUCCESS, FILE_OVERWRITTEN, ""},
    {"supersede, present", true, FILE_SUPERSEDE, STATUS_SUCCESS, FILE_SUPERSEDED, ""},
    {"unknown disposition", true, 6, STATUS_INVALID_PARAMETER, 0, "old"},
};

}  // namespace vhtest
