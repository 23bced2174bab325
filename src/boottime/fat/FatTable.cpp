// FAT entries read and written one block (one cluster's worth of sectors)
// at a time: chains linked and freed in each copy, and the volume bitmap
// rebuilt from the primary FAT.
#include <cstring>

#include "DasdRead.h"
#include "FastFat2.h"
#include "FatTableBlock.h"

namespace {

// Compared with the first 16-bit word of the primary FAT; any other value stops
// ManualGetVolumeBitmap.
constexpr ULONG kMediaWord = 0xFFF8;

// What a one-copy pass does to each cluster's entry: link it or free it.
enum class EntryChange { Link, Free };

// The value an extent's cluster j gets when the chain is linked.
ULONG LinkedValue(LONGLONG Extents, const EXTENT_LIST* pExtents, LONGLONG i, LONGLONG j, LONGLONG LastValue) {
  const EXTENT_LIST& extent = pExtents[i];
  // FAT cluster numbers are LCN + 2. Example: extents of 2 clusters at 100 and 1 at 300 give LCN
  // 100 the value 103 (LCN 101), LCN 101 the value 302, and LCN 300 LastValue or, with kNoChain,
  // the end-of-chain mark.
  if (j + 1 < extent.ClusterCount) return static_cast<ULONG>(extent.StartingLcn + j + 1 + 2);
  if (i + 1 < Extents) return static_cast<ULONG>(pExtents[i + 1].StartingLcn + 2);
  if (LastValue != kNoChain) return static_cast<ULONG>(LastValue);
  return FatEndOfChain();
}

// Changes one FAT copy in extent order and stops at the first cluster that lies off the volume or
// whose entry is not as expected (free to link, in use to free); blocks passed before that have
// already been written back.
BOOL ChangeClusters(LONGLONG Extents, const EXTENT_LIST* pExtents, LONGLONG LastValue, LONGLONG FatStart,
                    EntryChange change) {
  FatTableBlock block(FatStart);
  for (LONGLONG i = 0; i < Extents; ++i) {
    for (LONGLONG j = 0; j < pExtents[i].ClusterCount; ++j) {
      const LONGLONG Lcn = pExtents[i].StartingLcn + j;
      if (Lcn < 0 || Lcn >= VolData.TotalClusters) {
        REPORT_EF();
        return FALSE;
      }
      const auto cluster = static_cast<ULONG>(Lcn + 2);
      // TRUE writes the previous block back before the next is read, since only one block is held
      // at a time.
      if (!block.Hold(cluster, TRUE)) return FALSE;
      const ULONG existing = block.Get(cluster);
      const bool usable = change == EntryChange::Link ? existing == 0 : existing != 0;
      if (!usable) {
        REPORT_EF();
        return FALSE;
      }
      block.Set(cluster, change == EntryChange::Link ? LinkedValue(Extents, pExtents, i, j, LastValue) : 0);
    }
  }
  // The last block is written here; the holder's destructor only frees it.
  return block.WriteBack();
}

// TRUE when every cluster of the extents lies on the volume and is free in
// the copy at FatStart; FALSE without a report otherwise.
BOOL ClustersFreeIn(LONGLONG Extents, const EXTENT_LIST* pExtents, LONGLONG FatStart) {
  FatTableBlock block(FatStart);
  for (LONGLONG i = 0; i < Extents; ++i) {
    for (LONGLONG j = 0; j < pExtents[i].ClusterCount; ++j) {
      const LONGLONG Lcn = pExtents[i].StartingLcn + j;
      if (Lcn < 0 || Lcn >= VolData.TotalClusters) return FALSE;
      const auto cluster = static_cast<ULONG>(Lcn + 2);
      // FALSE: this pass only reads, so there is nothing to write back.
      if (!block.Hold(cluster, FALSE) || block.Get(cluster) != 0) return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

ULONG FatEndOfChain() { return VolData.FileSystem == FS_FAT32 ? kFat32EndOfChain : kFat16EndOfChain; }

// Any value from the threshold for the volume's width upward ends a chain, not only the mark
// FatEndOfChain writes.
BOOL IsFatEndOfChain(ULONG value) { return VolData.FileSystem == FS_FAT32 ? value >= 0x0FFFFFF8 : value >= 0xFFF8; }

FatTableBlock::~FatTableBlock() {
  if (hBlock_ != nullptr) GlobalFree(hBlock_);
}

LONGLONG FatTableBlock::EntriesPerBlock() {
  // Example: 4,096-byte clusters give 2,048 FAT16 entries or 1,024 FAT32 entries a block.
  if (VolData.FileSystem == FS_FAT) return VolData.BytesPerCluster / 2;
  if (VolData.FileSystem == FS_FAT32) return VolData.BytesPerCluster / 4;
  return 0;
}

BOOL FatTableBlock::Hold(ULONG cluster, BOOL bWriteBackOld) {
  const LONGLONG E = EntriesPerBlock();
  if (E == 0) {
    REPORT_EF();
    return FALSE;
  }
  // Example with E = 1,024: cluster 2,050 lies in block 2, read from sector FatStart + 2 ×
  // SectorsPerCluster.
  const LONGLONG llBlock = cluster / E;
  // The block already held is the one needed: nothing is read or written.
  if (hBlock_ != nullptr && llBlock == llBlock_) return TRUE;
  if (hBlock_ != nullptr) {
    if (bWriteBackOld && !WriteBack()) return FALSE;
    GlobalFree(hBlock_);
    hBlock_ = nullptr;
  }
  hBlock_ = DasdLoadSectors(VolData.hVolume, FatStart_ + llBlock * VolData.SectorsPerCluster, VolData.SectorsPerCluster,
                            VolData.BytesPerSector);
  if (hBlock_ == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  pBlock_ = static_cast<BYTE*>(GlobalLock(hBlock_));
  llBlock_ = llBlock;
  return TRUE;
}

BYTE* FatTableBlock::EntryAt(ULONG cluster) const {
  const LONGLONG E = EntriesPerBlock();
  // Continuing the example, 2,050 mod 1,024 = 2, the entry at byte 8 of a FAT32 block.
  const LONGLONG index = cluster % E;
  return pBlock_ + index * (VolData.FileSystem == FS_FAT32 ? 4 : 2);
}

ULONG FatTableBlock::Get(ULONG cluster) const {
  const BYTE* p = EntryAt(cluster);
  if (VolData.FileSystem == FS_FAT32) {
    // Little-endian; the top four bits of a FAT32 entry are masked off.
    return (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<ULONG>(p[3]) << 24)) & 0x0FFFFFFF;
  }
  return static_cast<ULONG>(p[0] | (p[1] << 8));
}

void FatTableBlock::Set(ULONG cluster, ULONG value) {
  BYTE* p = EntryAt(cluster);
  p[0] = static_cast<BYTE>(value);
  p[1] = static_cast<BYTE>(value >> 8);
  if (VolData.FileSystem == FS_FAT32) {
    p[2] = static_cast<BYTE>(value >> 16);
    p[3] = static_cast<BYTE>((p[3] & 0xF0) | ((value >> 24) & 0x0F));  // the reserved top bits stay
  }
}

// Raw, not masked as Get does.
ULONG FatTableBlock::FirstWord() const { return static_cast<ULONG>(pBlock_[0] | (pBlock_[1] << 8)); }

BOOL FatTableBlock::WriteBack() {
  if (hBlock_ == nullptr) return TRUE;
  // The whole block is written, changed or not.
  if (!DasdStoreSectors(VolData.hVolume, FatStart_ + llBlock_ * VolData.SectorsPerCluster, VolData.SectorsPerCluster,
                        VolData.BytesPerSector, pBlock_)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL AllocateFATClusters(LONGLONG Extents, const EXTENT_LIST* pExtents, LONGLONG LastValue, LONGLONG FatStart) {
  // Works on the one copy at FatStart; AllocateFatClusters does both copies.
  return ChangeClusters(Extents, pExtents, LastValue, FatStart, EntryChange::Link);
}

BOOL DeallocateFATClusters(LONGLONG Extents, const EXTENT_LIST* pExtents, LONGLONG FatStart) {
  return ChangeClusters(Extents, pExtents, kNoChain, FatStart, EntryChange::Free);
}

BOOL FatClustersFree(LONGLONG Extents, const EXTENT_LIST* pExtents) {
  // FatMirrOffset 0 means there is no second copy to check.
  return ClustersFreeIn(Extents, pExtents, VolData.FatOffset) &&
         (VolData.FatMirrOffset == 0 || ClustersFreeIn(Extents, pExtents, VolData.FatMirrOffset));
}

BOOL AllocateFatClusters(LONGLONG Extents, const EXTENT_LIST* pExtents, LONGLONG LastValue) {
  // A chain that runs over FAT blocks is written block by block: refuse before the first write.
  if (!FatClustersFree(Extents, pExtents)) {
    REPORT_EF();
    return FALSE;
  }
  // The primary copy is written before the second.
  if (!AllocateFATClusters(Extents, pExtents, LastValue, VolData.FatOffset)) return FALSE;
  return VolData.FatMirrOffset == 0 || AllocateFATClusters(Extents, pExtents, LastValue, VolData.FatMirrOffset);
}

BOOL DeallocateFatClusters(LONGLONG Extents, const EXTENT_LIST* pExtents) {
  // Freeing has no check ahead: each entry must be in use in each copy, or the pass stops there.
  if (!DeallocateFATClusters(Extents, pExtents, VolData.FatOffset)) return FALSE;
  return VolData.FatMirrOffset == 0 || DeallocateFATClusters(Extents, pExtents, VolData.FatMirrOffset);
}

BOOL ManualGetVolumeBitmap() {
  // The bitmap block has to be allocated already, with room for BitmapSize bits.
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  if (pBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  BYTE* pBits = pBitmap->Buffer;
  std::memset(pBits, 0, static_cast<size_t>(VolData.BitmapSize / 8));
  FatTableBlock block(VolData.FatOffset);
  for (LONGLONG Lcn = 0; Lcn < VolData.TotalClusters; ++Lcn) {
    const auto cluster = static_cast<ULONG>(Lcn + 2);
    if (!block.Hold(cluster, FALSE)) {
      GlobalUnlock(VolData.hVolumeBitmap);
      return FALSE;
    }
    // Cluster 2 lies in block 0 whenever a block holds more than two entries, so the block held at
    // LCN 0 starts at the FAT's first entry.
    if (Lcn == 0 && block.FirstWord() != kMediaWord) {
      GlobalUnlock(VolData.hVolumeBitmap);
      return FALSE;
    }
    // One bit per LCN, set when its entry is nonzero; LCN 10 sets bit 2 of byte 1.
    if (block.Get(cluster) != 0) pBits[Lcn / 8] = static_cast<BYTE>(pBits[Lcn / 8] | (1u << (Lcn % 8)));
  }
  // Bits past the volume are marked used: 1,000 clusters in a 1,056-bit map set bits 1,000 to
  // 1,055.
  for (LONGLONG Lcn = VolData.TotalClusters; Lcn < VolData.BitmapSize; ++Lcn) {
    pBits[Lcn / 8] = static_cast<BYTE>(pBits[Lcn / 8] | (1u << (Lcn % 8)));
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}
