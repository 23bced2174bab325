// The volume's chains claimed one by one from the directory tree, each
// cluster by one chain at most, then the two FAT copies compared entry by
// entry where those chains lie.
#include "FatVolumeCheck.h"

#include <cstring>

#include "DasdRead.h"
#include "FastFat2.h"
#include "FatBootSector.h"
#include "FatDirEntries.h"
#include "FatMoveShared.h"
#include "FatTableBlock.h"

namespace {

// Sectors of each FAT copy compared at a time.
constexpr LONGLONG kCompareSectors = 128;

// A runtime block owned for the check's length, grown on demand.
class ScratchBlock {
 public:
  ScratchBlock() = default;
  ~ScratchBlock() {
    if (hBlock_ != nullptr) GlobalFree(hBlock_);
  }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;

  // At least llBytes bytes, the old ones kept and the new ones zero.
  BOOL Reserve(LONGLONG llBytes) {
    if (llBytes <= llBytes_) return TRUE;
    LONGLONG llGrown = llBytes_ == 0 ? llBytes : llBytes_;
    while (llGrown < llBytes) llGrown *= 2;
    if (!AllocateMemory(static_cast<DWORD>(llGrown), &hBlock_, &pBytes_)) return FALSE;
    llBytes_ = llGrown;
    return TRUE;
  }
  BYTE* Bytes() const { return pBytes_; }

 private:
  HANDLE hBlock_ = nullptr;
  BYTE* pBytes_ = nullptr;
  LONGLONG llBytes_ = 0;
};

bool IsCluster(ULONG value) { return value >= 2 && value < static_cast<ULONGLONG>(VolData.TotalClusters) + 2; }

class VolumeCheck {
 public:
  VolumeCheck() : block_(VolData.FatOffset) {}

  FatVolumeVerdict Run(BOOL bMayWrite) {
    if (!owners_.Reserve(VolData.BitmapSize / 8)) return FatVolumeVerdict::kFailed;
    FatVolumeVerdict verdict = ClaimTree();
    if (verdict != FatVolumeVerdict::kSound || VolData.FatMirrOffset == 0) return verdict;
    return CompareCopies(bMayWrite);
  }

 private:
  bool Owned(ULONG cluster) const {
    const ULONG lcn = cluster - 2;
    return (owners_.Bytes()[lcn / 8] & (1u << (lcn % 8))) != 0;
  }
  void Own(ULONG cluster) {
    const ULONG lcn = cluster - 2;
    owners_.Bytes()[lcn / 8] = static_cast<BYTE>(owners_.Bytes()[lcn / 8] | (1u << (lcn % 8)));
  }

  // Claims the chain that starts at FAT cluster `first`, with bRecordRuns
  // recording its runs (LCNs) for reading. A chain that leaves the volume,
  // ends in a free, bad or reserved entry, or meets a cluster already claimed
  // (by another chain, or by itself: a loop) is damage.
  FatVolumeVerdict ClaimChain(ULONG first, bool bRecordRuns, LONGLONG* pClusters) {
    llRuns_ = 0;
    *pClusters = 0;
    for (ULONG c = first;;) {
      if (!IsCluster(c) || Owned(c)) {
        REPORT_EF();
        return FatVolumeVerdict::kDamaged;
      }
      Own(c);
      ++*pClusters;
      if (bRecordRuns && !AddToRuns(static_cast<LONGLONG>(c) - 2)) return FatVolumeVerdict::kFailed;
      if (!block_.Hold(c, FALSE)) return FatVolumeVerdict::kFailed;
      const ULONG next = block_.Get(c);
      if (IsFatEndOfChain(next)) return FatVolumeVerdict::kSound;
      c = next;
    }
  }

  BOOL AddToRuns(LONGLONG llLcn) {
    auto* pRuns = reinterpret_cast<EXTENT_LIST*>(runs_.Bytes());
    if (llRuns_ > 0 && pRuns[llRuns_ - 1].StartingLcn + pRuns[llRuns_ - 1].ClusterCount == llLcn) {
      ++pRuns[llRuns_ - 1].ClusterCount;
      return TRUE;
    }
    if (!runs_.Reserve((llRuns_ + 1) * static_cast<LONGLONG>(sizeof(EXTENT_LIST)))) return FALSE;
    pRuns = reinterpret_cast<EXTENT_LIST*>(runs_.Bytes());
    pRuns[llRuns_].StartingLcn = llLcn;
    pRuns[llRuns_].ClusterCount = 1;
    ++llRuns_;
    return TRUE;
  }

  // The clusters of the runs just claimed, read into `directory`.
  BOOL ReadRuns(LONGLONG llClusters, ScratchBlock& directory) {
    if (!directory.Reserve(llClusters * VolData.BytesPerCluster + VolData.BytesPerSector)) return FALSE;
    const auto* pRuns = reinterpret_cast<const EXTENT_LIST*>(runs_.Bytes());
    BYTE* pAt = directory.Bytes();
    for (LONGLONG i = 0; i < llRuns_; ++i) {
      if (!DasdReadClusters(VolData.hVolume, pRuns[i].StartingLcn, pRuns[i].ClusterCount, pAt, VolData.BytesPerSector,
                            VolData.BytesPerCluster)) {
        REPORT_EF();
        return FALSE;
      }
      pAt += pRuns[i].ClusterCount * VolData.BytesPerCluster;
    }
    return TRUE;
  }

  BOOL PushDirectory(ULONG first) {
    if (!pending_.Reserve((llPending_ + 1) * static_cast<LONGLONG>(sizeof(ULONG)))) return FALSE;
    reinterpret_cast<ULONG*>(pending_.Bytes())[llPending_++] = first;
    return TRUE;
  }

  // Claims the chain of every file of a directory's copy; subdirectories
  // wait their turn, claimed when they are read.
  FatVolumeVerdict ClaimEntries(const BYTE* pEntries, LONGLONG llEntries) {
    for (LONGLONG i = 0; i < llEntries; ++i) {
      const BYTE* pEntry = pEntries + i * kDirEntryBytes;
      if (pEntry[0] == kEndOfDirectory) break;
      if (pEntry[0] == kDeletedEntry || IsLongNameEntry(pEntry) || IsDotEntry(pEntry)) continue;
      const bool bDirectory = IsDirectoryEntry(pEntry);
      if (!bDirectory && (EntryAttributes(pEntry) & kAttributeVolumeLabel) != 0) continue;
      const ULONG first = EntryFirstCluster(pEntry);
      if (bDirectory) {
        if (first == 0) {
          REPORT_EF();
          return FatVolumeVerdict::kDamaged;
        }
        if (!PushDirectory(first)) return FatVolumeVerdict::kFailed;
        continue;
      }
      LONGLONG llClusters = 0;
      if (first != 0) {
        const FatVolumeVerdict verdict = ClaimChain(first, false, &llClusters);
        if (verdict != FatVolumeVerdict::kSound) return verdict;
      }
      if (llClusters != (EntryFileSize(pEntry) + VolData.BytesPerCluster - 1) / VolData.BytesPerCluster) {
        REPORT_EF();
        return FatVolumeVerdict::kDamaged;
      }
    }
    return FatVolumeVerdict::kSound;
  }

  FatVolumeVerdict ClaimTree() {
    ScratchBlock directory;
    LONGLONG llClusters = 0;
    if (VolData.FileSystem == FS_FAT) {
      FAT_BOOT_FIELDS f{};
      if (!ReadFatBootFields(&f)) return FatVolumeVerdict::kFailed;
      LockedBlock root(
          DasdLoadSectors(VolData.hVolume, RootDirectorySector(f), RootDirectorySectors(f), VolData.BytesPerSector));
      if (root.Data() == nullptr) {
        REPORT_EF();
        return FatVolumeVerdict::kFailed;
      }
      const FatVolumeVerdict verdict =
          ClaimEntries(root.Data(), RootDirectorySectors(f) * VolData.BytesPerSector / kDirEntryBytes);
      if (verdict != FatVolumeVerdict::kSound) return verdict;
    } else if (!PushDirectory(static_cast<ULONG>(VolData.RootChainLcn + 2))) {
      return FatVolumeVerdict::kFailed;
    }
    while (llPending_ > 0) {
      const ULONG first = reinterpret_cast<const ULONG*>(pending_.Bytes())[--llPending_];
      const FatVolumeVerdict claimed = ClaimChain(first, true, &llClusters);
      if (claimed != FatVolumeVerdict::kSound) return claimed;
      if (!ReadRuns(llClusters, directory)) return FatVolumeVerdict::kFailed;
      const FatVolumeVerdict verdict =
          ClaimEntries(directory.Bytes(), llClusters * VolData.BytesPerCluster / kDirEntryBytes);
      if (verdict != FatVolumeVerdict::kSound) return verdict;
    }
    return FatVolumeVerdict::kSound;
  }

  // The entry at index i of a FAT piece (FAT32: its low 28 bits).
  static ULONG EntryIn(const BYTE* pPiece, LONGLONG i) {
    if (VolData.FileSystem == FS_FAT32) {
      const BYTE* p = pPiece + i * 4;
      return (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<ULONG>(p[3]) << 24)) & 0x0FFFFFFF;
    }
    const BYTE* p = pPiece + i * 2;
    return static_cast<ULONG>(p[0] | (p[1] << 8));
  }

  // The copies compared piece by piece; a difference in an entry of a claimed
  // chain is damage. Differences elsewhere are mended by a second pass that
  // writes the first copy's differing pieces over the second's.
  FatVolumeVerdict CompareCopies(BOOL bMayWrite) {
    FAT_BOOT_FIELDS f{};
    if (!ReadFatBootFields(&f)) return FatVolumeVerdict::kFailed;
    const LONGLONG llEntryBytes = VolData.FileSystem == FS_FAT32 ? 4 : 2;
    bool bDiffer = false;
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1 && (!bDiffer || !bMayWrite)) break;
      for (LONGLONG llSector = 0; llSector < f.SectorsPerFat; llSector += kCompareSectors) {
        const LONGLONG llSectors =
            f.SectorsPerFat - llSector < kCompareSectors ? f.SectorsPerFat - llSector : kCompareSectors;
        LockedBlock first(
            DasdLoadSectors(VolData.hVolume, VolData.FatOffset + llSector, llSectors, VolData.BytesPerSector));
        LockedBlock second(
            DasdLoadSectors(VolData.hVolume, VolData.FatMirrOffset + llSector, llSectors, VolData.BytesPerSector));
        if (first.Data() == nullptr || second.Data() == nullptr) {
          REPORT_EF();
          return FatVolumeVerdict::kFailed;
        }
        const LONGLONG llBytes = llSectors * VolData.BytesPerSector;
        if (std::memcmp(first.Data(), second.Data(), static_cast<size_t>(llBytes)) == 0) continue;
        if (pass == 1) {
          if (!DasdStoreSectors(VolData.hVolume, VolData.FatMirrOffset + llSector, llSectors, VolData.BytesPerSector,
                                first.Data())) {
            REPORT_EF();
            return FatVolumeVerdict::kFailed;
          }
          continue;
        }
        bDiffer = true;
        const LONGLONG llFirstEntry = llSector * VolData.BytesPerSector / llEntryBytes;
        for (LONGLONG i = 0; i < llBytes / llEntryBytes; ++i) {
          const auto cluster = static_cast<ULONG>(llFirstEntry + i);
          if (IsCluster(cluster) && Owned(cluster) && EntryIn(first.Data(), i) != EntryIn(second.Data(), i)) {
            REPORT_EF();
            return FatVolumeVerdict::kDamaged;
          }
        }
      }
    }
    if (bDiffer && bMayWrite && !FlushFileBuffers(VolData.hVolume)) {
      REPORT_EF();
      return FatVolumeVerdict::kFailed;
    }
    return FatVolumeVerdict::kSound;
  }

  FatTableBlock block_;  // the first copy's block the chains are followed in
  ScratchBlock owners_;
  ScratchBlock runs_;
  LONGLONG llRuns_ = 0;
  ScratchBlock pending_;
  LONGLONG llPending_ = 0;
};

}  // namespace

FatVolumeVerdict CheckFatVolume(BOOL bMayWrite) {
  VolumeCheck check;
  return check.Run(bMayWrite);
}
