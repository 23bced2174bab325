// Names and paths of the NTFS program: a file's name and parent from its
// file name attributes, the full path of the current file built by climbing
// the parent chain to the root, the path cache of directory names and the
// cache of the files directly under $Extend.
#pragma once

#include "ntfssubs.h"

struct PATH_CACHE {
  LONGLONG FileRecordNumber;  // kEmptyPathSlot in an empty slot
  LONGLONG ParentFRN;
  WCHAR* pPathString;         // the directory's own name, zero-terminated
  HANDLE hPathString;
  LONGLONG LastUsed;          // FileRecordNumber of the file whose path last used the entry
};

inline constexpr LONGLONG kEmptyPathSlot = 0x0FFFFFFFFFFFFFFFLL;
inline constexpr LONGLONG kNeverUsed = 0x7FFFFFFFFFFFFFFFLL;
inline constexpr size_t kPathCacheSlots = 256;
// The cache block: the slots and one spare, whatever the width of an address.
inline constexpr DWORD kPathCacheBlockBytes = (kPathCacheSlots + 1) * sizeof(PATH_CACHE);
inline constexpr size_t kExtendSlots = 32;  // the slot after them always stays empty
inline constexpr LONGLONG kEmptyExtendSlot = 0x0FFFFFFFFFFFFFFFLL;

// Parent of the file whose path was built last; cFileName still holds that path.
extern LONGLONG LastPathFrs;

// The file's long (or only) name and its parent directory. pName may be null.
BOOL GetNameFromFileRecord(PVOID pFrs, WCHAR* pName, LONGLONG* pParentFrn);
// Builds VolData.cFileName for the current file (its record in pFileRecord).
BOOL ManualGetNtfsFilePath();
BOOL IsDirectory();

void InitializePathCache();
BOOL PathDataInCache(LONGLONG llDirectory, WCHAR* pName, LONGLONG* pParentFrn);
void InsertDataIntoCache(LONGLONG llDirectory, LONGLONG llParentFrn, const WCHAR* pName);
void SortPathCache();
void ReleasePathCache();

void InitializeExtendCache();
void AddFRNToExtendCache();
BOOL IsParentExtend(LONGLONG llParentFrn);
