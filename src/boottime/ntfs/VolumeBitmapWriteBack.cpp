// Writing the changed clusters of the volume bitmap file, and reading the
// file back into memory.
#include "VolumeBitmapWriteBack.h"

#include <cstddef>
#include <cstring>

#include "DamagedRecords.h"
#include "DasdRead.h"

namespace {

// With 4096-byte clusters a transfer is 16 clusters.
constexpr LONGLONG kTransferBytes = 65536;

// The bits of the in-memory bitmap and the bytes the block holds for them.
struct BitmapBits {
  BYTE* pBits;
  LONGLONG llBytes;
};

// The byte count is the block's size less the header before Buffer, so the bounds tests compare
// against what the block really holds. After true the caller must call GlobalUnlock.
bool LockBits(BitmapBits* pBits) {
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  if (pBitmap == nullptr) return false;
  *pBits = {pBitmap->Buffer, static_cast<LONGLONG>(GlobalSize(VolData.hVolumeBitmap)) -
                                 static_cast<LONGLONG>(offsetof(VOLUME_BITMAP_BUFFER, Buffer))};
  return true;
}

LONGLONG ClustersPerTransfer() { return kTransferBytes / VolData.BytesPerCluster; }

// Writes llClusters clusters of bits from byte llByte on at llLcn through the move buffer.
bool WriteBitmapClusters(const BitmapBits& bits, LONGLONG llByte, LONGLONG llLcn, LONGLONG llClusters) {
  const LONGLONG llBytes = llClusters * VolData.BytesPerCluster;
  // A bitmap file larger than the block would make the copy read past it.
  if (llByte < 0 || llByte + llBytes > bits.llBytes) return false;
  std::memcpy(pMoveBuffer, bits.pBits + llByte, static_cast<size_t>(llBytes));
  // The damaged runs' clusters are released only in the buffer copy, so they stay in use in memory
  // while the file is written.
  ReleaseDamagedClusters(pMoveBuffer, llByte, llBytes);
  return DasdWriteClusters(VolData.hVolume, llLcn, llClusters, pMoveBuffer, VolData.BytesPerSector,
                           VolData.BytesPerCluster) != FALSE;
}

// The extents are written in file order, and llByte carries on from one extent to the next.
// Extents of 3 and 20 clusters with 16 clusters per transfer give writes of 3, 16 and 4 clusters.
bool WriteWholeBitmap(const BitmapBits& bits) {
  const LONGLONG k = ClustersPerTransfer();
  LONGLONG llByte = 0;
  for (LONGLONG j = 0; j < llVolumeBitMapExtents; ++j) {
    LONGLONG llLcn = pVolumeBitMapExtent[j].StartingLcn;
    LONGLONG llLeft = pVolumeBitMapExtent[j].ClusterCount;
    while (llLeft > 0) {
      const LONGLONG llClusters = llLeft > k ? k : llLeft;
      if (!WriteBitmapClusters(bits, llByte, llLcn, llClusters)) return false;
      llByte += llClusters * VolData.BytesPerCluster;
      llLcn += llClusters;
      llLeft -= llClusters;
    }
  }
  return true;
}

// Writes the listed clusters extent by extent; each value written becomes -1.
bool WriteListedClusters(const BitmapBits& bits) {
  // The list holds cluster numbers within the bitmap file, sorted ascending by the caller.
  LONGLONG* pList = VolData.pModBitMapClusters;
  const LONGLONG llListed = VolData.NumModBitMapClusters;
  const LONGLONG llMostClusters = ClustersPerTransfer();
  LONGLONG llFirst = 0;
  for (LONGLONG j = 0; j < llVolumeBitMapExtents; ++j) {
    const EXTENT_LIST& extent = pVolumeBitMapExtent[j];
    // llFirst..llLast are the file clusters this extent holds.
    const LONGLONG llLast = llFirst + extent.ClusterCount - 1;
    for (LONGLONG i = 0; i < llListed; ++i) {
      const LONGLONG v = pList[i];
      // Entries of other extents are skipped, and so are entries already written as -1, which lie
      // below any llFirst.
      if (v < llFirst || v > llLast) continue;
      pList[i] = -1;
      LONGLONG llClusters = 1;
      // Following numbers are joined while they stay in this extent and within one transfer. List
      // 4,5,6,9 in an extent of clusters 0..9 at LCN 1000 gives 3 clusters written at 1004, then 1
      // at 1009.
      while (i + 1 < llListed && pList[i + 1] == v + llClusters && pList[i + 1] <= llLast &&
             llClusters < llMostClusters) {
        pList[++i] = -1;
        ++llClusters;
      }
      if (!WriteBitmapClusters(bits, v * VolData.BytesPerCluster, v - llFirst + extent.StartingLcn, llClusters)) {
        return false;
      }
    }
    llFirst = llLast + 1;
  }
  return true;
}

}  // namespace

// A count of 0 means WriteVolumeBitmap has nothing to write.
void InitModifiedBitMap() { VolData.NumModBitMapClusters = 0; }

void RecordBitMapVCN(LONGLONG llVcn) {
  LONGLONG& count = VolData.NumModBitMapClusters;
  LONGLONG* pList = VolData.pModBitMapClusters;
  // -1 means the whole file will be written, so no more clusters are listed.
  if (count == -1) return;
  for (LONGLONG i = 0; i < count; ++i) {
    if (pList[i] == llVcn) return;
  }
  pList[count++] = llVcn;
  // The 1,024th distinct cluster turns the count into -1 instead of being kept.
  if (count >= kMostModBitMapClusters) count = -1;
}

// An exchange sort, ascending. A count of 0 or -1 leaves the list untouched.
void SortModBitMapClusters() {
  LONGLONG* pList = VolData.pModBitMapClusters;
  const LONGLONG count = VolData.NumModBitMapClusters;
  for (LONGLONG i = 0; i < count; ++i) {
    for (LONGLONG j = i + 1; j < count; ++j) {
      if (pList[j] < pList[i]) {
        const LONGLONG t = pList[i];
        pList[i] = pList[j];
        pList[j] = t;
      }
    }
  }
}

BOOL WriteVolumeBitmap() {
  if (VolData.NumModBitMapClusters == 0) return TRUE;
  BitmapBits bits{};
  if (!LockBits(&bits)) {
    REPORT_EF();
    return FALSE;
  }
  bool bWritten = false;
  // A count of -1 means the list overflowed, so every extent is written.
  if (VolData.NumModBitMapClusters == -1) {
    bWritten = WriteWholeBitmap(bits);
  } else {
    SortModBitMapClusters();
    bWritten = WriteListedClusters(bits);
  }
  // The block is unlocked before the result is tested, on both paths.
  GlobalUnlock(VolData.hVolumeBitmap);
  if (!bWritten) {
    REPORT_EF();
    return FALSE;
  }
  // The list is emptied only after a successful write; on failure it keeps its entries.
  InitModifiedBitMap();
  return TRUE;
}

BOOL DirectReadVolumeBitmap() {
  BitmapBits bits{};
  if (!LockBits(&bits)) {
    REPORT_EF();
    return FALSE;
  }
  const LONGLONG k = ClustersPerTransfer();
  LONGLONG llByte = 0;
  for (LONGLONG j = 0; j < llVolumeBitMapExtents; ++j) {
    LONGLONG llLcn = pVolumeBitMapExtent[j].StartingLcn;
    LONGLONG llLeft = pVolumeBitMapExtent[j].ClusterCount;
    while (llLeft > 0) {
      const LONGLONG llClusters = llLeft > k ? k : llLeft;
      const LONGLONG llBytes = llClusters * VolData.BytesPerCluster;
      // The bound is tested before the read, so the copy below stays inside the block.
      if (llByte + llBytes > bits.llBytes || !DasdReadClusters(VolData.hVolume, llLcn, llClusters, pMoveBuffer,
                                                               VolData.BytesPerSector, VolData.BytesPerCluster)) {
        GlobalUnlock(VolData.hVolumeBitmap);
        REPORT_EF();
        return FALSE;
      }
      std::memcpy(bits.pBits + llByte, pMoveBuffer, static_cast<size_t>(llBytes));
      llByte += llBytes;
      llLcn += llClusters;
      llLeft -= llClusters;
    }
  }
  // Bits from the volume's end up to BitmapSize read as in use. With 1000 clusters and a
  // BitmapSize of 1024, bits 1000..1023 are set, in bytes 125..127.
  for (LONGLONG n = VolData.TotalClusters; n < VolData.BitmapSize; ++n) {
    bits.pBits[n >> 3] = static_cast<BYTE>(bits.pBits[n >> 3] | (1u << (n & 7)));
  }
  // The damaged runs are claimed after the file is read, because the file's content leaves them as
  // they are on disk.
  ClaimDamagedClusters(bits.pBits);
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}
