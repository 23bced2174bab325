// The walk over the volume's directory tree: each directory read whole into
// a copy in memory, its files and subdirectories delivered in directory
// order, then its subdirectories entered one by one (pre-order, depth
// first). The walk never writes a directory.
#include "FastFat2.h"

#include <cstring>

#include "DasdRead.h"
#include "FatBootSector.h"
#include "FatDirEntries.h"
#include "FatSubs.h"
#include "FatTableBlock.h"

// Set by Deliver from the current level's chain, so it is kNoChain for entries in the FAT16 root.
LONGLONG llParentChain = kNoChain;

namespace {

// The deepest nesting the walk handles; EnterNextSubdirectory refuses to go past level kWalkLevels
// - 1.
constexpr LONG kWalkLevels = 128;
// What PackDirectoryBuffer keeps.
constexpr ULONG kKeepSubdirectories = 1;
constexpr ULONG kKeepFiles = 2;

// One slot per level of the tree, with level 0 the root. Each slot holds the directory's memory
// copy, the index to resume at after a subdirectory, its path piece ending in a backslash, and its
// chain's first LCN. pBase and pCursor point into the current level's locked copy. bListing is
// TRUE in the first pass, which delivers entries, and FALSE in the second, which enters
// subdirectories.
struct FAT_DIR_WALK {
  HANDLE hDirectory[kWalkLevels];
  BYTE* pBase;
  BYTE* pCursor;
  LONG lResumeIndex[kWalkLevels];
  WCHAR cComponent[kWalkLevels][kFatNameText];
  LONG lLevel;
  BOOL bListing;
  LONGLONG llChain[kWalkLevels];
};

FAT_DIR_WALK FatDirWalk;

// Clearing the component matters because BuildFatPathName stops at the first empty one.
void ReleaseLevel(FAT_DIR_WALK& walk, LONG level) {
  if (walk.hDirectory[level] != nullptr) GlobalFree(walk.hDirectory[level]);
  walk.hDirectory[level] = nullptr;
  walk.cComponent[level][0] = 0;
  walk.llChain[level] = 0;
}

// Appends text to the path while it has room.
void AppendPath(LPWSTR pPath, LPCWSTR pText) {
  const size_t held = wcslen(pPath);
  // One slot is kept for the terminator and text beyond the room is dropped, so with 3 slots left
  // "ABCDE" adds only "ABC".
  const size_t room = kFileNameText - 1 - held;
  const size_t length = wcslen(pText);
  const size_t taken = length < room ? length : room;
  std::memcpy(pPath + held, pText, taken * sizeof(WCHAR));
  pPath[held + taken] = 0;
}

// Example: components "C:\" and "DOCS\" with the cursor on A.TXT give "C:\DOCS\A.TXT".
void BuildFatPathName(const FAT_DIR_WALK& walk, LPWSTR pPath) {
  pPath[0] = 0;
  for (LONG level = 0; level < kWalkLevels && walk.cComponent[level][0] != 0; ++level) {
    AppendPath(pPath, walk.cComponent[level]);
  }
  WCHAR cName[kFatNameText];
  GetUnicodeName(walk.pBase, walk.pCursor, cName);
  AppendPath(pPath, cName);
}

bool Kept(const BYTE* pEntry, ULONG keep) {
  const BYTE attributes = EntryAttributes(pEntry);
  // Dot entries and volume labels are never kept; the caller drops deleted entries before this is
  // reached.
  if (attributes & kAttributeDirectory) return (keep & kKeepSubdirectories) != 0 && !IsDotEntry(pEntry);
  if (attributes & kAttributeVolumeLabel) return false;
  return (keep & kKeepFiles) != 0;
}

// Compacts the current level's copy up to its terminating entry: only the
// kept entries remain, each with the long-name entries that precede it.
void PackDirectoryBuffer(FAT_DIR_WALK& walk, ULONG keep) {
  BYTE* pBase = walk.pBase;
  size_t write = 0;
  size_t runStart = 0;
  bool run = false;
  // write never passes read, so each memmove shifts entries toward the start over ground already
  // read. Example keeping only subdirectories: [long, long, FILE, DIR, end] becomes [DIR, end],
  // and the file's two long entries go with it.
  for (size_t read = 0;; ++read) {
    BYTE* pEntry = pBase + read * kDirEntryBytes;
    // The terminator is moved too, so the packed copy ends right after the kept entries. The loop
    // stops only at such an entry.
    if (pEntry[0] == kEndOfDirectory) {
      std::memmove(pBase + write * kDirEntryBytes, pEntry, kDirEntryBytes);
      break;
    }
    // A deleted entry ends any long-name run, so names before it are not joined to a later entry.
    if (pEntry[0] == kDeletedEntry) {
      run = false;
      continue;
    }
    if (IsLongNameEntry(pEntry)) {
      if (!run) runStart = read;
      run = true;
      continue;
    }
    const size_t first = run ? runStart : read;
    run = false;
    if (!Kept(pEntry, keep)) continue;
    const size_t count = read + 1 - first;
    std::memmove(pBase + write * kDirEntryBytes, pBase + first * kDirEntryBytes, count * kDirEntryBytes);
    write += count;
  }
  walk.pCursor = walk.pBase;
}

LONG CursorIndex(const FAT_DIR_WALK& walk) {
  return static_cast<LONG>((walk.pCursor - walk.pBase) / static_cast<std::ptrdiff_t>(kDirEntryBytes));
}

// Reads the current extent list's clusters into a new block, one sector spare.
HANDLE ReadDirectoryClusters() {
  HANDLE hBlock = nullptr;
  BYTE* pBlock = nullptr;
  // Sized for the current extent list's clusters plus one sector; the extents are read back to
  // back in list order.
  if (!AllocateMemory(static_cast<DWORD>(VolData.NumberOfClusters * VolData.BytesPerCluster + VolData.BytesPerSector),
                      &hBlock, &pBlock)) {
    REPORT_EF();
    if (hBlock != nullptr) GlobalFree(hBlock);
    return nullptr;
  }
  BYTE* pAt = pBlock;
  for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
    const EXTENT_LIST& extent = VolData.pExtentList[i];
    if (!DasdReadClusters(VolData.hVolume, extent.StartingLcn, extent.ClusterCount, pAt, VolData.BytesPerSector,
                          VolData.BytesPerCluster)) {
      REPORT_EF();
      GlobalFree(hBlock);
      return nullptr;
    }
    pAt += extent.ClusterCount * VolData.BytesPerCluster;
  }
  return hBlock;
}

// Enters the first subdirectory at or after the cursor: on return either a
// new level is current (cFileName its path) or cFileName is empty and the
// cursor is at the end of the directory.
BOOL EnterNextSubdirectory(FAT_DIR_WALK& walk) {
  // In the second pass the packed copy holds only subdirectories, but labels and dot entries are
  // still skipped here.
  while (walk.pCursor[0] != kEndOfDirectory &&
         ((EntryAttributes(walk.pCursor) & kAttributeVolumeLabel) != 0 || IsDotEntry(walk.pCursor))) {
    walk.pCursor += kDirEntryBytes;
  }
  if (walk.pCursor[0] == kEndOfDirectory) {
    VolData.cFileName[0] = 0;
    return TRUE;
  }
  if (walk.lLevel + 1 >= kWalkLevels) {
    REPORT_EF();
    return FALSE;
  }
  // The path is built before the level changes, so cFileName names the subdirectory as the entry
  // at the cursor.
  BuildFatPathName(walk, VolData.cFileName);
  const LONG next = walk.lLevel + 1;
  GetUnicodeName(walk.pBase, walk.pCursor, walk.cComponent[next]);
  wcscat(walk.cComponent[next], u"\\");
  VolData.bDirectory = TRUE;
  // The first cluster minus 2 is the LCN, following the header's numbering.
  VolData.StartingLcn = static_cast<LONGLONG>(EntryFirstCluster(walk.pCursor)) - 2;
  if (!GetExtentListManuallyFat()) {
    // Each failing path clears the new component so that later paths don't include it.
    walk.cComponent[next][0] = 0;
    return FALSE;
  }
  HANDLE hCopy = VolData.NumberOfExtents > 0 ? ReadDirectoryClusters() : nullptr;
  if (hCopy == nullptr) {
    if (VolData.NumberOfExtents == 0) REPORT_EF();
    walk.cComponent[next][0] = 0;
    return FALSE;
  }
  // The parent resumes one past this subdirectory when the walk comes back up. Its copy is
  // unlocked here and locked again then, since pBase moves to the new level.
  walk.lResumeIndex[walk.lLevel] = CursorIndex(walk) + 1;
  GlobalUnlock(walk.hDirectory[walk.lLevel]);
  walk.lLevel = next;
  walk.bListing = TRUE;
  walk.llChain[next] = VolData.pExtentList[0].StartingLcn;
  walk.hDirectory[next] = hCopy;
  walk.pBase = static_cast<BYTE*>(GlobalLock(hCopy));
  walk.pCursor = walk.pBase;
  // The new level starts in the listing pass, keeping both files and subdirectories.
  PackDirectoryBuffer(walk, kKeepSubdirectories | kKeepFiles);
  return TRUE;
}

// Delivers the entry at the cursor into VolData and moves past it.
void Deliver(FAT_DIR_WALK& walk) {
  const BYTE* pEntry = walk.pCursor;
  VolData.bDirectory = IsDirectoryEntry(pEntry) ? TRUE : FALSE;
  VolData.FileSize = EntryFileSize(pEntry);
  const ULONG cluster = EntryFirstCluster(pEntry);
  // Cluster 0 or an end-of-chain value means the entry owns no clusters.
  VolData.StartingLcn = (cluster == 0 || IsFatEndOfChain(cluster)) ? kNoChain : static_cast<LONGLONG>(cluster) - 2;
  llParentChain = walk.llChain[walk.lLevel];
  // Built before the cursor moves, since the path names the entry at the cursor.
  BuildFatPathName(walk, VolData.cFileName);
  walk.pCursor += kDirEntryBytes;
}

// The FAT32 root through the file system: its extent list, then its clusters.
HANDLE LoadFat32Root() {
  swprintf(VolData.cFileName, u"%c:\\", VolData.cDrive[0]);
  VolData.bDirectory = TRUE;
  if (!FatSubs::OpenFatFile()) {
    REPORT_EF();
    return nullptr;
  }
  const BOOL bListed = GetFatExtentList();
  FatSubs::CloseFatFile();
  if (!bListed || VolData.NumberOfExtents < 1) {
    REPORT_EF();
    return nullptr;
  }
  // This becomes the root level's chain, so root entries report it through llParentChain.
  VolData.RootChainLcn = VolData.pExtentList[0].StartingLcn;
  return ReadDirectoryClusters();
}

}  // namespace

void ReleaseFatWalk() {
  for (LONG level = 0; level < kWalkLevels; ++level) ReleaseLevel(FatDirWalk, level);
  // Zeroing leaves pBase null, lLevel 0 and bListing FALSE, so NextFatFile fails until
  // GetFatBootSector starts a new walk.
  std::memset(&FatDirWalk, 0, sizeof FatDirWalk);
}

BOOL GetFatBootSector() {
  if (!ReadFatGeometry()) return FALSE;
  ReleaseFatWalk();
  FAT_DIR_WALK& walk = FatDirWalk;
  walk.bListing = TRUE;
  HANDLE hRoot = nullptr;
  if (VolData.FileSystem == FS_FAT) {
    // The FAT16 root is a fixed sector range rather than a chain, hence kNoChain.
    if (!LoadChainEx(kNoChain, &hRoot, nullptr)) return FALSE;
    VolData.RootChainLcn = kNoChain;
  } else {
    hRoot = LoadFat32Root();
    if (hRoot == nullptr) return FALSE;
  }
  walk.hDirectory[0] = hRoot;
  walk.llChain[0] = VolData.RootChainLcn;
  // The root's component is the drive prefix, such as "C:\", so every built path starts with it.
  swprintf(walk.cComponent[0], u"%c:\\", VolData.cDrive[0]);
  walk.pBase = static_cast<BYTE*>(GlobalLock(hRoot));
  walk.pCursor = walk.pBase;
  return TRUE;
}

BOOL FatWalkPastRoot() {
  const FAT_DIR_WALK& walk = FatDirWalk;
  // A deeper level or the root's second pass means every root entry was already delivered.
  if (walk.pBase == nullptr || walk.lLevel != 0 || !walk.bListing) return TRUE;
  for (const BYTE* pEntry = walk.pCursor; pEntry[0] != kEndOfDirectory; pEntry += kDirEntryBytes) {
    // This is the same skip rule as NextFatFile's listing pass, so FALSE means a root entry is
    // still to come.
    if (pEntry[0] != kDeletedEntry && (EntryAttributes(pEntry) & kAttributeVolumeLabel) == 0 && !IsDotEntry(pEntry)) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOL NextFatFile() {
  FAT_DIR_WALK& walk = FatDirWalk;
  if (walk.pBase == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  for (;;) {
    const BYTE* pEntry = walk.pCursor;
    // First pass: each live entry is delivered in directory order. At its end the copy is packed
    // down to subdirectories and the cursor returns to the start for the second pass.
    if (walk.bListing) {
      if (pEntry[0] == kEndOfDirectory) {
        PackDirectoryBuffer(walk, kKeepSubdirectories);
        walk.bListing = FALSE;
        continue;
      }
      if (pEntry[0] == kDeletedEntry || (EntryAttributes(pEntry) & kAttributeVolumeLabel) != 0 || IsDotEntry(pEntry)) {
        walk.pCursor += kDirEntryBytes;
        continue;
      }
      Deliver(walk);
      return TRUE;
    }
    // The second pass has reached the level's end. At the root this ends the walk with an empty
    // cFileName and pBase null. Deeper down, the parent is relocked and resumed just past the
    // subdirectory that was finished, still in its second pass.
    if (pEntry[0] == kEndOfDirectory) {
      if (walk.lLevel == 0) {
        VolData.cFileName[0] = 0;
        ReleaseLevel(walk, 0);
        walk.pBase = walk.pCursor = nullptr;
        return TRUE;
      }
      ReleaseLevel(walk, walk.lLevel);
      --walk.lLevel;
      walk.pBase = static_cast<BYTE*>(GlobalLock(walk.hDirectory[walk.lLevel]));
      walk.pCursor = walk.pBase + static_cast<size_t>(walk.lResumeIndex[walk.lLevel]) * kDirEntryBytes;
      continue;
    }
    if (IsDirectoryEntry(pEntry)) {
      // Entering a subdirectory starts its listing pass, so its entries come before the parent's
      // later subdirectories (pre-order).
      if (!EnterNextSubdirectory(walk)) return FALSE;
      continue;
    }
    walk.pCursor += kDirEntryBytes;
  }
}
