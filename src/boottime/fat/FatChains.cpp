// Cluster chains: a chain walked into the current extent list, and a whole
// chain read into memory and written back in place.
#include <cstring>

#include "DasdRead.h"
#include "FastFat2.h"
#include "FatBootSector.h"
#include "FatTableBlock.h"

namespace {

constexpr LONGLONG kExtentRecordBytes = sizeof(EXTENT_LIST);

// Valid FAT cluster numbers run from 2 to TotalClusters + 1; with 1000 clusters that is 2 through
// 1001.
bool IsCluster(ULONG value) { return value >= 2 && value < static_cast<ULONGLONG>(VolData.TotalClusters) + 2; }

// Follows the chain from VolData.StartingLcn; with pExtents, records its
// runs. *pExtents 0 when it runs into a free entry. A chain that leaves the
// volume or is longer than the volume (it loops) is refused with a report.
BOOL FollowChain(LONGLONG* pExtentCount, LONGLONG* pClusters, EXTENT_LIST* pExtents) {
  *pExtentCount = 0;
  *pClusters = 0;
  // c is the FAT cluster number, which is LCN + 2.
  auto c = static_cast<ULONG>(VolData.StartingLcn + 2);
  if (VolData.StartingLcn < 0 || !IsCluster(c)) {
    REPORT_EF();
    return FALSE;
  }
  FatTableBlock block(VolData.FatOffset);
  LONGLONG llExtents = 1;
  LONGLONG llRunStart = VolData.StartingLcn;
  // GetExtentListManuallyFat calls this twice: first with null pExtents to count, then to fill the
  // list once it is big enough.
  for (;;) {
    if (!block.Hold(c, FALSE)) return FALSE;
    const ULONG v = block.Get(c);
    // More clusters than the volume holds means the chain loops.
    if (++*pClusters > VolData.TotalClusters) {
      REPORT_EF();
      return FALSE;
    }
    // A free entry inside the chain makes it empty: the count is 0 and the caller treats the chain
    // as having no clusters.
    if (v == 0) {
      *pExtentCount = 0;
      return TRUE;
    }
    // The next cluster follows directly, so the current run grows.
    if (v == c + 1 && IsCluster(v)) {
      c = v;
      continue;
    }
    const bool bEnd = IsFatEndOfChain(v);
    if (!bEnd && !IsCluster(v)) {
      REPORT_EF();
      return FALSE;
    }
    if (pExtents != nullptr) {
      pExtents[llExtents - 1].StartingLcn = llRunStart;
      // The run length counts from its first cluster (llRunStart + 2) to c: a run from LCN 10 that
      // ends at cluster 14 counts 15 - 12 = 3 clusters.
      pExtents[llExtents - 1].ClusterCount = (c + 1) - (llRunStart + 2);
    }
    if (bEnd) break;
    ++llExtents;
    llRunStart = static_cast<LONGLONG>(v) - 2;
    c = v;
  }
  *pExtentCount = llExtents;
  return TRUE;
}

// Reads the FAT16 root directory's sectors into a new block.
HANDLE LoadFixedRoot() {
  FAT_BOOT_FIELDS f{};
  if (!ReadFatBootFields(&f)) return nullptr;
  // The root starts after the reserved sectors and every FAT copy. With R=1, N=2, F=200 it begins
  // at sector 401, and 512 entries of 32 bytes fill 32 sectors of 512 bytes.
  HANDLE hRoot =
      DasdLoadSectors(VolData.hVolume, RootDirectorySector(f), RootDirectorySectors(f), VolData.BytesPerSector);
  if (hRoot == nullptr) REPORT_EF();
  return hRoot;
}

BOOL StoreFixedRoot(BYTE* pBlock) {
  FAT_BOOT_FIELDS f{};
  if (!ReadFatBootFields(&f)) return FALSE;
  if (!DasdStoreSectors(VolData.hVolume, RootDirectorySector(f), RootDirectorySectors(f), VolData.BytesPerSector,
                        pBlock)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

LONGLONG CurrentChainClusters() {
  LONGLONG llClusters = 0;
  for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) llClusters += VolData.pExtentList[i].ClusterCount;
  return llClusters;
}

// Walks another chain in the current extent list, and the saved current
// file's chain again afterwards.
class OtherChain {
 public:
  // On every return path the destructor restores the saved chain and rebuilds its extent list,
  // ignoring the rebuild's result. The rebuild also resets FileSize from the current bDirectory.
  explicit OtherChain(LONGLONG Chain) : llSaved_(VolData.StartingLcn) { VolData.StartingLcn = Chain; }
  ~OtherChain() {
    VolData.StartingLcn = llSaved_;
    GetExtentListManuallyFat();
  }
  OtherChain(const OtherChain&) = delete;
  OtherChain& operator=(const OtherChain&) = delete;

 private:
  LONGLONG llSaved_;
};

BYTE* SectorBoundaryIn(BYTE* pBlock) {
  // Rounds up to the next multiple of the sector size: 0x1010 with 512-byte sectors becomes
  // 0x1200. The block's spare sector covers the shift.
  const auto sector = static_cast<std::uintptr_t>(VolData.BytesPerSector);
  const auto past = reinterpret_cast<std::uintptr_t>(pBlock) % sector;
  return past == 0 ? pBlock : pBlock + (sector - past);
}

}  // namespace

BOOL GetExtentListManuallyFat() {
  // The counts are zeroed first so that a failure leaves an empty list.
  VolData.NumberOfExtents = VolData.NumberOfFragments = VolData.NumberOfClusters = 0;
  LONGLONG llExtents = 0;
  LONGLONG llClusters = 0;
  // kNoChain (the FAT16 root or a file without clusters) gives an empty list without reading the
  // FAT.
  if (VolData.StartingLcn != kNoChain) {
    if (FatTableBlock::EntriesPerBlock() == 0) {
      REPORT_EF();
      return FALSE;
    }
    if (!FollowChain(&llExtents, &llClusters, nullptr)) return FALSE;
    // ExtentListBytes is the list's capacity; it grows only when a chain needs more room and is
    // never shrunk.
    if (llExtents * kExtentRecordBytes > VolData.ExtentListBytes) {
      if (!AllocateMemory(static_cast<DWORD>(llExtents * kExtentRecordBytes), &VolData.hExtentList,
                          &VolData.pExtentList)) {
        REPORT_EF();
        return FALSE;
      }
      VolData.ExtentListBytes = llExtents * kExtentRecordBytes;
    }
    if (llExtents > 0 && !FollowChain(&llExtents, &llClusters, VolData.pExtentList)) return FALSE;
  }
  if (llExtents == 0) {
    // An empty chain zeroes the whole list and the file size.
    if (VolData.pExtentList != nullptr)
      std::memset(VolData.pExtentList, 0, static_cast<size_t>(VolData.ExtentListBytes));
    llClusters = 0;
    VolData.FileSize = 0;
  }
  VolData.NumberOfExtents = VolData.NumberOfFragments = llExtents;
  VolData.NumberOfClusters = llClusters;
  // A directory's size comes from its cluster count.
  if (VolData.bDirectory) VolData.FileSize = VolData.NumberOfClusters * VolData.BytesPerCluster;
  VolData.bFragmented = VolData.NumberOfFragments >= 2 ? TRUE : FALSE;
  return TRUE;
}

BOOL LoadChainEx(LONGLONG Chain, HANDLE* phBlock, LONGLONG* pClusters) {
  *phBlock = nullptr;
  if (pClusters != nullptr) *pClusters = 0;
  if (Chain == kNoChain) {
    if (VolData.FileSystem != FS_FAT) {
      REPORT_EF();
      return FALSE;
    }
    *phBlock = LoadFixedRoot();
    return *phBlock != nullptr;
  }
  OtherChain other(Chain);
  if (!GetExtentListManuallyFat()) return FALSE;
  // Example: 3 clusters of 4096 bytes with 512-byte sectors need 12800 bytes.
  const LONGLONG llClusters = CurrentChainClusters();
  HANDLE hBlock = nullptr;
  BYTE* pBlock = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(llClusters * VolData.BytesPerCluster + VolData.BytesPerSector), &hBlock,
                      &pBlock)) {
    REPORT_EF();
    if (hBlock != nullptr) GlobalFree(hBlock);
    return FALSE;
  }
  BYTE* pAt = pBlock;
  for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
    const EXTENT_LIST& extent = VolData.pExtentList[i];
    if (!DasdReadClusters(VolData.hVolume, extent.StartingLcn, extent.ClusterCount, pAt, VolData.BytesPerSector,
                          VolData.BytesPerCluster)) {
      REPORT_EF();
      GlobalFree(hBlock);
      return FALSE;
    }
    pAt += extent.ClusterCount * VolData.BytesPerCluster;
  }
  // The block is returned unlocked; the caller locks it to use it.
  GlobalUnlock(hBlock);
  *phBlock = hBlock;
  if (pClusters != nullptr) *pClusters = llClusters;
  return TRUE;
}

BOOL StoreChain(LONGLONG Chain, HANDLE hBlock) {
  auto* pBlock = static_cast<BYTE*>(GlobalLock(hBlock));
  if (pBlock == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  if (Chain == kNoChain) {
    if (VolData.FileSystem != FS_FAT) {
      REPORT_EF();
      return FALSE;
    }
    return StoreFixedRoot(pBlock);
  }
  OtherChain other(Chain);
  if (!GetExtentListManuallyFat()) return FALSE;
  const LONGLONG llBytes = CurrentChainClusters() * VolData.BytesPerCluster;
  // The block must hold the chain plus the spare sector that alignment may use.
  if (llBytes + VolData.BytesPerSector > static_cast<LONGLONG>(GlobalSize(hBlock))) {
    REPORT_EF();
    return FALSE;
  }
  // Each extent's piece must start on a sector boundary: the whole chain moves there once.
  BYTE* pAligned = SectorBoundaryIn(pBlock);
  if (pAligned != pBlock) std::memmove(pAligned, pBlock, static_cast<size_t>(llBytes));
  BOOL bWritten = TRUE;
  BYTE* pAt = pAligned;
  // Writing stops at the first extent that fails.
  for (LONGLONG i = 0; i < VolData.NumberOfExtents && bWritten; ++i) {
    const EXTENT_LIST& extent = VolData.pExtentList[i];
    bWritten = DasdWriteClusters(VolData.hVolume, extent.StartingLcn, extent.ClusterCount, pAt, VolData.BytesPerSector,
                                 VolData.BytesPerCluster);
    pAt += extent.ClusterCount * VolData.BytesPerCluster;
  }
  // The data goes back to where the caller had it, and the spare sector after it is zeroed.
  if (pAligned != pBlock) {
    std::memmove(pBlock, pAligned, static_cast<size_t>(llBytes));
    std::memset(pBlock + llBytes, 0, static_cast<size_t>(VolData.BytesPerSector));
  }
  if (!bWritten) REPORT_EF();
  return bWritten;
}
