// The MFT stage: the MFT's extents lined up one after another behind its
// first extent, which never moves. Each pass walks the extents in order; an
// extent whose place is free moves there, one that sits in the way of the
// contiguous MFT and reaches the MFT zone moves out of it; with NOMOVE
// nothing moves. The passes end when two in a row move the same number of
// extents.
#include "FreeSpac.h"
#include "MftDefrag.h"
#include "MftMirrorSync.h"
#include "NtfsMessages.h"
#include "ProgressDisplay.h"
#include "StringTable.h"
#include "VolumeBitmapWriteBack.h"
#include "moventfs.h"

namespace {

constexpr LPCWSTR kFunction = u"OffLineDefrag";
constexpr LONGLONG kMftZone = 0;

// Record 0 as the current file, its data extents in pExtentList.
BOOL LoadMft(const BYTE* pMftBitmap) {
  VolData.FileRecordNumber = 0;
  TRACE_CALL(8, kFunction, u"GetFrs");
  LONGLONG llRecord = 0;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) {
    TRACE_CALL(3, kFunction, u"BadMFT1");
    return FALSE;
  }
  if (!ManualGetExtentList(0)) {
    TRACE_CALL(3, kFunction, u"BadMFT2");
    return FALSE;
  }
  return TRUE;
}

// Where extent i of the MFT goes in this pass; -1 when it stays.
LONGLONG Destination(LONGLONG i, LONGLONG ThisLcn, LONGLONG SpaceLcn) {
  const EXTENT_LIST& extent = VolData.pExtentList[i];
  const LONGLONG n = extent.ClusterCount;
  LONGLONG FreeStartLcn = 0;
  LONGLONG FreeCount = 0;
  IgnoreForbiddenZone(VolData.pForbiddenZone, kMftZone);
  FindSafeFreeSpace(n, ThisLcn, VolData.TotalClusters - 1, &FreeStartLcn, &FreeCount, VolData.pForbiddenZone,
                    VolData.NumForbiddenZones);
  HonorForbiddenZone(VolData.pForbiddenZone, kMftZone);
  if (FreeCount >= n && FreeStartLcn == ThisLcn) return ThisLcn;

  // Not at its place: moved aside only when it lies where the MFT will grow to.
  if (extent.StartingLcn > SpaceLcn || extent.StartingLcn + n < VolData.MftZoneStart) return -1;
  FindSafeFreeSpace(n, 0, VolData.TotalClusters - 1, &FreeStartLcn, &FreeCount, VolData.pForbiddenZone,
                    VolData.NumForbiddenZones);
  return FreeCount == 0 ? -1 : FreeStartLcn;
}

}  // namespace

BOOL PartialDefragMFT(LONG lStageNumber, const BYTE* pMftBitmap, LONGLONG, LONGLONG, LONG* plMFTOpt) {
  swprintf(cOutline, GetString(MSG_STAGE_MFT), lStageNumber);
  ShowMessage(cOutline);
  if (!DirectReadVolumeBitmap()) {
    REPORT_EF();
    return FALSE;
  }
  LONGLONG ExtentsMoved = 0;
  if (!LoadMft(pMftBitmap)) return FALSE;
  if (VolData.NumberOfFragments == 1) {
    ShowMessage(GetString(MSG_MFT_ALREADY_CONTIGUOUS));
    *plMFTOpt = 0;
    return TRUE;
  }
  if (!InitializeProgress(VolData.NumberOfExtents * 8, 20)) {
    REPORT_EF();
    return FALSE;
  }

  LONGLONG PiecesMoved = VolData.NumberOfExtents;
  LONGLONG LastPiecesMoved = VolData.NumberOfExtents - 1;
  while (PiecesMoved != LastPiecesMoved) {
    LONGLONG ThisLcn = VolData.pExtentList[0].StartingLcn;
    const LONGLONG SpaceLcn = VolData.pExtentList[0].StartingLcn + VolData.NumberOfClusters;
    LastPiecesMoved = PiecesMoved;
    PiecesMoved = 0;
    for (LONGLONG i = 1; i < VolData.NumberOfExtents; ++i) {
      ThisLcn += VolData.pExtentList[i - 1].ClusterCount;
      if (!UpdateProgress()) return FALSE;
      if (VolData.pExtentList[i].StartingLcn == ThisLcn) continue;
      // NOMOVE: the extents stay, and nothing of the MFT or its mirror is written.
      if (!bMoveFiles) continue;
      const LONGLONG llDestination = Destination(i, ThisLcn, SpaceLcn);
      if (llDestination < 0) continue;
      ForceProgress();
      // A failed move has been reported by the engine and left the extent where it was.
      if (NTFSMoveExtent(llDestination, i)) {
        ++ExtentsMoved;
        ++PiecesMoved;
      }
      // Records are read through the MFT's extent list: it must follow the move at once.
      if (!SaveMFTExtentList() || !SyncNTFSMirror()) {
        REPORT_EF();
        return FALSE;
      }
    }
  }

  if (!LoadMft(pMftBitmap)) return FALSE;
  ShowStageClosingLine(GetString(MSG_MFT_FRAGMENTS), VolData.NumberOfFragments, FALSE);
  if (VolData.NumberOfFragments < 2) *plMFTOpt = 0;
  ShowStageClosingLine(GetString(MSG_MFT_EXTENTS_MOVED), ExtentsMoved, TRUE);
  return TRUE;
}
