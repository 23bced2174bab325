// Directory entries as the FAT program reads them in a directory's copy in
// memory: 32-byte short entries, each optionally preceded by the long-name
// entries that hold its long name, the end of the name nearest the top.
#pragma once

#include "ProgramGlobals.h"

inline constexpr size_t kDirEntryBytes = 32;
inline constexpr size_t kFatNameText = 260;  // a name with its terminator

inline constexpr BYTE kEndOfDirectory = 0x00;
inline constexpr BYTE kDeletedEntry = 0xE5;
inline constexpr BYTE kAttributeVolumeLabel = 0x08;
inline constexpr BYTE kAttributeDirectory = 0x10;
inline constexpr BYTE kAttributeLongName = 0x0F;

inline BYTE EntryAttributes(const BYTE* pEntry) { return pEntry[11]; }
inline bool IsLongNameEntry(const BYTE* pEntry) { return EntryAttributes(pEntry) == kAttributeLongName; }
inline bool IsDirectoryEntry(const BYTE* pEntry) { return (EntryAttributes(pEntry) & kAttributeDirectory) != 0; }
// The first cluster: the low word, and on FAT32 the high word above it.
ULONG EntryFirstCluster(const BYTE* pEntry);
// Points the entry at Cluster: the low word, and on FAT32 the high word.
void SetEntryFirstCluster(BYTE* pEntry, ULONG Cluster);
// The chain an entry names (its first cluster less 2), and the entry pointed at a chain.
inline LONGLONG EntryChain(const BYTE* pEntry) { return static_cast<LONGLONG>(EntryFirstCluster(pEntry)) - 2; }
inline void SetEntryChain(BYTE* pEntry, LONGLONG Chain) { SetEntryFirstCluster(pEntry, static_cast<ULONG>(Chain + 2)); }
inline ULONG EntryFileSize(const BYTE* pEntry) {
  return pEntry[28] | (pEntry[29] << 8) | (pEntry[30] << 16) | (static_cast<ULONG>(pEntry[31]) << 24);
}
// "." or "..": the entries that name a directory itself and its parent.
bool IsDotEntry(const BYTE* pEntry);

// The name of the short entry at pEntry in the copy that starts at pBase:
// its long name when long-name entries precede it, else its 8.3 name.
BOOL GetUnicodeName(const BYTE* pBase, const BYTE* pEntry, LPWSTR pName);

// The byte offset of the first entry named pName (case not significant) in
// a loaded directory: a subdirectory when bDirectoriesOnly, otherwise a file
// or a subdirectory. FALSE without a report when there is none.
BOOL LocateDirEntry(HANDLE hDirectory, LPCWSTR pName, BOOL bDirectoriesOnly, LONGLONG* pOffset);
