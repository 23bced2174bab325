// The MFT extent list and the mirror's copy of record 0 after an MFT move.
#include "MftMirrorSync.h"

#include <cstring>

#include "DasdRead.h"
#include "ntfssubs.h"

namespace {

// Cluster sizes above this make SyncNTFSMirror and RestoreMftRecordFromMirror return FALSE before
// any read of the mirror.
constexpr LONGLONG kLargestMirrorCluster = 65536;

// Clusters of the mirror that hold record 0.
LONGLONG MirrorRecordClusters() {
  // Whole clusters are read and written, never less than one; for example a 1024-byte record with
  // 4096-byte clusters gives 1024 / 4096 = 0, so 1 cluster, while 512-byte clusters give 2.
  return VolData.BytesPerFRS / VolData.BytesPerCluster > 0 ? VolData.BytesPerFRS / VolData.BytesPerCluster : 1;
}

}  // namespace

BOOL SaveMFTExtentList() {
  const BYTE* pMftBitmap = static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap));
  if (pMftBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  GlobalUnlock(VolData.hMftBitmap);
  // Record 0 lies in the MFT's first extent, which never moves: the old list still reaches it.
  LONGLONG llRecord = 0;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) {
    REPORT_EF();
    return FALSE;
  }
  // GetFrs can hand back a record number other than the one asked for; anything but record 0 ends
  // the rebuild without a report.
  if (llRecord != 0) return FALSE;
  if (!ManualGetExtentList(0)) return FALSE;
  // The list is reallocated only when the new count is larger than the old, with one spare entry;
  // a shorter list reuses the old block.
  if (VolData.NumberOfExtents > VolData.MftNumberOfExtents) {
    const LONGLONG llBytes = (VolData.NumberOfExtents + 1) * static_cast<LONGLONG>(sizeof(EXTENT_LIST));
    if (llBytes > 0xFFFFFFFFLL ||
        !AllocateMemory(static_cast<DWORD>(llBytes), &VolData.hMftExtentList, &VolData.pMftExtentList)) {
      REPORT_EF();
      return FALSE;
    }
  }
  VolData.MftNumberOfExtents = VolData.NumberOfExtents;
  for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
    VolData.pMftExtentList[i].StartingLcn = VolData.pExtentList[i].StartingLcn;
    VolData.pMftExtentList[i].ClusterCount = VolData.pExtentList[i].ClusterCount;
  }
  return TRUE;
}

BOOL SyncNTFSMirror() {
  // Only record 0 is mirrored, so the current record must still be record 0, as LoadMft sets it.
  if (VolData.FileRecordNumber != 0 || VolData.BytesPerCluster > kLargestMirrorCluster) return FALSE;
  const LONGLONG llClusters = MirrorRecordClusters();
  // The clusters are read first, so bytes after the record in the same clusters are written back
  // unchanged.
  if (!DasdReadClusters(VolData.hVolume, VolData.Mft2StartLcn, llClusters, pMoveBuffer, VolData.BytesPerSector,
                        VolData.BytesPerCluster)) {
    REPORT_EF();
    return FALSE;
  }
  std::memcpy(pMoveBuffer, VolData.pFileRecord, static_cast<size_t>(VolData.BytesPerFRS));
  // The update sequence is applied to the copied record before it goes to disk; the in-memory
  // record in pFileRecord is not changed.
  if (!EncodeUSA(pMoveBuffer) || !DasdWriteClusters(VolData.hVolume, VolData.Mft2StartLcn, llClusters, pMoveBuffer,
                                                    VolData.BytesPerSector, VolData.BytesPerCluster)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL RestoreMftRecordFromMirror() {
  if (VolData.BytesPerCluster > kLargestMirrorCluster ||
      !DasdReadClusters(VolData.hVolume, VolData.Mft2StartLcn, MirrorRecordClusters(), pMoveBuffer,
                        VolData.BytesPerSector, VolData.BytesPerCluster) ||
      !AdjustUSA(pMoveBuffer) || !WriteUpdatedFRS(pMoveBuffer, 0)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}
