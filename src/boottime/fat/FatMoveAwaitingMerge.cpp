// Stand-ins for the FAT move engine while it is built on its own branch:
// a file's chain copied to its destination with the entry switched over
// before the old chain is freed, and a directory tree laid out one
// directory after the other. They go when the engine is merged.
#include <cstring>

#include "DasdRead.h"
#include "FatDirEntries.h"
#include "FatMessages.h"
#include "FatMove.h"
#include "FatRunOptions.h"
#include "StringTable.h"

namespace {

// Bytes moved per read and write; CopyClusters turns this into a whole number of clusters.
constexpr LONGLONG kChunkBytes = 65536;
constexpr size_t kLineColumns = 75;

// Builds one progress line in cOutline. The first word depends on VolData.bFragmented, the object
// word on VolData.bDirectory, and the line always carries the "not compressed" word. Verbose mode
// adds the name, destination and cluster count and ends with " >>" when the file's first extent
// starts at or before the destination, else " <<". Otherwise the line ends with a spinner that
// advances one of its four marks per call.
void ShowMoveLine(const WCHAR* Name, LONGLONG llDestination) {
  static LONG lSpinner = 0;
  static const WCHAR* const kSpinner[] = {u" |", u" /", u" -", u" \\"};
  LPCWSTR pWord1 = GetString(VolData.bFragmented ? 155 : 156);
  LPCWSTR pWord3 = GetString(VolData.bDirectory ? 157 : 158);
  LPCWSTR pTail;
  if (bVerbose) {
    swprintf(cOutline, GetString(193), cProgress, pWord1, GetString(160), pWord3, Name, llDestination,
             VolData.NumberOfClusters);
    pTail = VolData.NumberOfExtents > 0 && VolData.pExtentList[0].StartingLcn <= llDestination ? u" >>" : u" <<";
  } else {
    swprintf(cOutline, GetString(194), cProgress, pWord1, GetString(160), pWord3);
    pTail = kSpinner[lSpinner++ % 4];
  }
  // A line shorter than the width is padded from cPad, then cut at 72 characters before the tail
  // goes on. A three-character " >>" ends it at 75, so the cut at kLineColumns changes nothing; a
  // two-character spinner mark ends it at 74.
  if (wcslen(cOutline) < kLineColumns) wcscat(cOutline, cPad + (86 - 51));
  cOutline[72] = 0;
  wcscat(cOutline, pTail);
  cOutline[kLineColumns] = 0;
  ShowMessage(cOutline);
}

// Returns the entry inside the block and leaves the block locked, so the caller must unlock it
// before StoreChain and free it afterwards. Returns nullptr when no entry matches or the lock
// fails.
BYTE* EntryIn(HANDLE hDirectory, LPCWSTR Name, BOOL bDirectoriesOnly) {
  LONGLONG llOffset = 0;
  if (!LocateDirEntry(hDirectory, Name, bDirectoriesOnly, &llOffset)) return nullptr;
  auto* pBase = static_cast<BYTE*>(GlobalLock(hDirectory));
  return pBase == nullptr ? nullptr : pBase + llOffset;
}

// Cluster is the entry's cluster number, that is the chain plus 2. Bytes 26-27 take the low word;
// bytes 20-21 take the high word only on FAT32.
void SetFirstCluster(BYTE* pEntry, ULONG cluster) {
  pEntry[26] = static_cast<BYTE>(cluster);
  pEntry[27] = static_cast<BYTE>(cluster >> 8);
  if (VolData.FileSystem == FS_FAT32) {
    pEntry[20] = static_cast<BYTE>(cluster >> 16);
    pEntry[21] = static_cast<BYTE>(cluster >> 24);
  }
}

// The extents of the chain that starts at llLcn, in a block the caller frees.
BOOL ChainExtents(LONGLONG llLcn, HANDLE* phExtents, LONGLONG* pCount) {
  // Overwrites VolData.StartingLcn, because GetExtentListManuallyFat walks the chain that starts
  // there.
  VolData.StartingLcn = llLcn;
  if (!GetExtentListManuallyFat()) return FALSE;
  *pCount = VolData.NumberOfExtents;
  EXTENT_LIST* pCopy = nullptr;
  // Allocates one spare record beyond the count. The block is unlocked before return, so callers
  // lock it to read.
  if (!AllocateMemory(static_cast<DWORD>((*pCount + 1) * sizeof(EXTENT_LIST)), phExtents, &pCopy)) return FALSE;
  std::memcpy(pCopy, VolData.pExtentList, static_cast<size_t>(*pCount) * sizeof(EXTENT_LIST));
  GlobalUnlock(*phExtents);
  return TRUE;
}

// The extents block is freed whether or not deallocation succeeds.
BOOL FreeChain(HANDLE hExtents, LONGLONG llCount) {
  auto* pExtents = static_cast<EXTENT_LIST*>(GlobalLock(hExtents));
  const BOOL bFreed = pExtents != nullptr && DeallocateFatClusters(llCount, pExtents);
  GlobalFree(hExtents);
  return bFreed;
}

BOOL CopyClusters(const EXTENT_LIST* pSource, LONGLONG llSourceCount, LONGLONG llDestination) {
  // With 4096-byte clusters this gives 16 clusters per transfer. Clusters of 64 KiB or more give
  // 1, so a chunk is never empty.
  const LONGLONG llChunk = kChunkBytes / VolData.BytesPerCluster < 1 ? 1 : kChunkBytes / VolData.BytesPerCluster;
  HANDLE hBuffer = nullptr;
  BYTE* pBuffer = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(llChunk * VolData.BytesPerCluster + VolData.BytesPerSector), &hBuffer,
                      &pBuffer)) {
    return FALSE;
  }
  BOOL bCopied = TRUE;
  for (LONGLONG i = 0; i < llSourceCount && bCopied; ++i) {
    // The destination is written as one contiguous run. For source extents of 20 and 5 clusters
    // with a chunk of 16, it gets 16, then 4, then 5 clusters one after another.
    for (LONGLONG done = 0; done < pSource[i].ClusterCount && bCopied; done += llChunk) {
      const LONGLONG n = pSource[i].ClusterCount - done < llChunk ? pSource[i].ClusterCount - done : llChunk;
      bCopied = DasdReadClusters(VolData.hVolume, pSource[i].StartingLcn + done, n, pBuffer, VolData.BytesPerSector,
                                 VolData.BytesPerCluster) &&
                DasdWriteClusters(VolData.hVolume, llDestination, n, pBuffer, VolData.BytesPerSector,
                                  VolData.BytesPerCluster);
      llDestination += n;
    }
  }
  GlobalFree(hBuffer);
  return bCopied;
}

// Works in this order: copy the data, point the entry at the new chain, store the parent, and only
// then free the old chain. If any step fails, the old chain still holds the file.
BOOL MoveOneFile(const WCHAR* Name, LONGLONG ClusterCount, LONGLONG ParentChain, EXTENT_LIST* pDestination) {
  HANDLE hSource = nullptr;
  LONGLONG llSourceCount = 0;
  if (!ChainExtents(VolData.StartingLcn, &hSource, &llSourceCount)) return FALSE;
  HANDLE hParent = nullptr;
  if (!LoadChainEx(ParentChain, &hParent, nullptr)) {
    GlobalFree(hSource);
    return FALSE;
  }
  BYTE* pEntry = EntryIn(hParent, Name, FALSE);
  // The move uses only the first destination record, sized to the file's full cluster count.
  pDestination->ClusterCount = ClusterCount;
  auto* pSource = static_cast<EXTENT_LIST*>(GlobalLock(hSource));
  BOOL bMoved = pEntry != nullptr && AllocateFatClusters(1, pDestination, kNoChain) &&
                CopyClusters(pSource, llSourceCount, pDestination->StartingLcn);
  GlobalUnlock(hSource);
  if (bMoved) {
    SetFirstCluster(pEntry, static_cast<ULONG>(pDestination->StartingLcn + 2));
    GlobalUnlock(hParent);
    bMoved = StoreChain(ParentChain, hParent);
  }
  GlobalFree(hParent);
  // The old extents block is released without deallocating its clusters, so the file keeps the
  // chain it had.
  if (!bMoved) {
    GlobalFree(hSource);
    return FALSE;
  }
  return FreeChain(hSource, llSourceCount);
}

// One directory of the tree to *pNext, then the directories below it.
BOOL MoveDirectory(const WCHAR* Name, LONGLONG ParentChain, ULONG ParentCluster, LONGLONG* pNext) {
  HANDLE hParent = nullptr;
  if (!LoadChainEx(ParentChain, &hParent, nullptr)) return FALSE;
  BYTE* pEntry = EntryIn(hParent, Name, TRUE);
  if (pEntry == nullptr) {
    GlobalFree(hParent);
    return FALSE;
  }
  // Converts the entry's first cluster to a chain by subtracting 2.
  const LONGLONG llOld = static_cast<LONGLONG>(EntryFirstCluster(pEntry)) - 2;
  HANDLE hOld = nullptr;
  LONGLONG llOldCount = 0;
  HANDLE hDirectory = nullptr;
  LONGLONG llClusters = 0;
  if (!ChainExtents(llOld, &hOld, &llOldCount) || !LoadChainEx(llOld, &hDirectory, &llClusters)) {
    GlobalFree(hParent);
    return FALSE;
  }
  // The directory gets one contiguous run that starts at *pNext and is as long as its current
  // chain.
  EXTENT_LIST destination{};
  destination.StartingLcn = *pNext;
  destination.ClusterCount = llClusters;
  const auto cluster = static_cast<ULONG>(*pNext + 2);
  auto* pDirectory = static_cast<BYTE*>(GlobalLock(hDirectory));
  // In the copy, "." is pointed at the new place and ".." at ParentCluster, which is 0 when the
  // parent is the root.
  SetFirstCluster(pDirectory, cluster);
  SetFirstCluster(pDirectory + kDirEntryBytes, ParentCluster);
  GlobalUnlock(hDirectory);
  // The new copy is written before the parent's entry is switched. The children below reload this
  // directory from the new chain, so that write must come first.
  BOOL bMoved = AllocateFatClusters(1, &destination, kNoChain) && StoreChain(*pNext, hDirectory);
  if (bMoved) {
    SetFirstCluster(pEntry, cluster);
    GlobalUnlock(hParent);
    bMoved = StoreChain(ParentChain, hParent) && FreeChain(hOld, llOldCount);
  }
  GlobalFree(hParent);
  // The directories below are placed right after this one, in pre-order. For a 2-cluster directory
  // at 100, its first subdirectory starts at 102.
  const LONGLONG llChain = *pNext;
  *pNext += llClusters;
  pDirectory = static_cast<BYTE*>(GlobalLock(hDirectory));
  // Starts after the "." and ".." entries. Moving stops at the first failure.
  for (const BYTE* p = pDirectory + 2 * kDirEntryBytes; bMoved && p[0] != kEndOfDirectory; p += kDirEntryBytes) {
    if (p[0] == kDeletedEntry || IsLongNameEntry(p) || !IsDirectoryEntry(p) || IsDotEntry(p)) continue;
    WCHAR cChild[kFatNameText];
    bMoved = GetUnicodeName(pDirectory, p, cChild) && MoveDirectory(cChild, llChain, cluster, pNext);
  }
  GlobalFree(hDirectory);
  return bMoved;
}

// Sums the directory's own clusters with those of every subdirectory below it. A 3-cluster
// directory whose two subdirectories have 1 and 2 clusters gives 6. The result is 0 when the name
// is not found or a load fails.
ULONG TreeClusters(const WCHAR* Name, LONGLONG ParentChain) {
  HANDLE hParent = nullptr;
  if (!LoadChainEx(ParentChain, &hParent, nullptr)) return 0;
  const BYTE* pEntry = EntryIn(hParent, Name, TRUE);
  const LONGLONG llChain = pEntry == nullptr ? -1 : static_cast<LONGLONG>(EntryFirstCluster(pEntry)) - 2;
  GlobalFree(hParent);
  HANDLE hDirectory = nullptr;
  LONGLONG llClusters = 0;
  if (llChain < 0 || !LoadChainEx(llChain, &hDirectory, &llClusters)) return 0;
  auto* pDirectory = static_cast<BYTE*>(GlobalLock(hDirectory));
  ULONG total = static_cast<ULONG>(llClusters);
  for (const BYTE* p = pDirectory; p[0] != kEndOfDirectory; p += kDirEntryBytes) {
    if (p[0] == kDeletedEntry || IsLongNameEntry(p) || !IsDirectoryEntry(p) || IsDotEntry(p)) continue;
    WCHAR cChild[kFatNameText];
    const ULONG child = GetUnicodeName(pDirectory, p, cChild) ? TreeClusters(cChild, llChain) : 0;
    // One unmeasurable subdirectory makes the whole tree's total 0.
    if (child == 0) {
      total = 0;
      break;
    }
    total += child;
  }
  GlobalFree(hDirectory);
  return total;
}

}  // namespace

// Directories use only pDestination->StartingLcn and are laid out contiguously from there;
// DestinationCount goes unused. The flags are read first because the move rewrites
// VolData.StartingLcn and the extent list.
BOOL FatMoveFile(const WCHAR* Name, LONGLONG ClusterCount, LONGLONG ParentChain, ULONG, EXTENT_LIST* pDestination) {
  ShowMoveLine(Name, pDestination->StartingLcn);
  const BOOL bDirectory = VolData.bDirectory;
  const BOOL bFragmented = VolData.bFragmented;
  BOOL bMoved;
  if (bDirectory) {
    LONGLONG llNext = pDestination->StartingLcn;
    // ".." of a directory directly under the root holds cluster 0.
    const ULONG parentCluster =
        ParentChain == kNoChain || ParentChain == VolData.RootChainLcn ? 0 : static_cast<ULONG>(ParentChain + 2);
    // The given ClusterCount must cover the whole tree measured here.
    bMoved =
        ClusterCount >= TreeClusters(Name, ParentChain) && MoveDirectory(Name, ParentChain, parentCluster, &llNext);
  } else {
    bMoved = MoveOneFile(Name, ClusterCount, ParentChain, pDestination);
  }
  if (!bMoved) {
    REPORT_EF();
    return FALSE;
  }
  // Fragmented adds 4 and a file adds 1: a fragmented file counts at index 5, a contiguous
  // directory at 0.
  ++glFileStats[(bFragmented ? 4 : 0) + (bDirectory ? 0 : 1)];
  return TRUE;
}

ULONG GetFatDirSizeWithChildren(const WCHAR* Name, LONGLONG ParentChain) {
  const ULONG clusters = TreeClusters(Name, ParentChain);
  if (clusters == 0) REPORT_EF();
  return clusters;
}
