// The paging-file placement stage. The target area is the last clusters of
// the volume, as many as the paging file's maximum size (or the size the
// options give); it becomes forbidden zone 3 so that no other stage puts a
// file there. The paging file moves to the area's start when a free run
// there holds it and moving is allowed (not with NOMOVE); the stage is done
// once it sits there and the rest of the area is free.
#include "PagingFilePlacement.h"

#include "FreeSpac.h"
#include "NtfsMessages.h"
#include "ProgressDisplay.h"
#include "RunOptions.h"
#include "StringTable.h"
#include "VolumeBitmapWriteBack.h"
#include "moventfs.h"
#include "offnsubs.h"

namespace {

constexpr LPCWSTR kFunction = u"OffLineDefrag";
constexpr LONGLONG kMegabyte = 1'048'576;
constexpr LONGLONG kPagingFileZone = 3;

// The first free run at or after llLcn in a bitmap read afresh; count 0 when
// there is none. FALSE when the bitmap cannot be read.
BOOL FirstFreeRunFrom(LONGLONG llLcn, LONGLONG* pStartingLcn, LONGLONG* pClusterCount) {
  if (!DirectReadVolumeBitmap()) {
    REPORT_EF();
    return FALSE;
  }
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  if (pBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  FindFreeExtent(reinterpret_cast<ULONG*>(pBitmap->Buffer), VolData.TotalClusters, &llLcn, pStartingLcn, pClusterCount);
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}

// The paging file as the current file, with its path in cFileName.
BOOL LoadPagingFile(LONGLONG llFrn, const BYTE* pMftBitmap) {
  VolData.FileRecordNumber = llFrn;
  TRACE_CALL(8, kFunction, u"GetFrs");
  LONGLONG llRecord = llFrn;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) {
    TRACE_CALL(3, kFunction, u"BadPF1");
    return FALSE;
  }
  if (!ManualGetExtentList(0)) {
    TRACE_CALL(3, kFunction, u"BadPF2");
    return FALSE;
  }
  if (!ManualGetNtfsFilePath()) {
    wcscpy(VolData.cFileName, u"X:\\COULDNT GET MEMORY FOR FILENAME");
    TRACE_CALL(3, kFunction, u"BadRoot2");
    return FALSE;
  }
  return TRUE;
}

// The target area from its size, computed once; FALSE when it does not fit the volume.
BOOL ComputeTargetArea(LONGLONG* pllPageFileZone) {
  if (VolData.PageFileTargetStartLcn != -1) return TRUE;
  if (*pllPageFileZone == -1) {
    *pllPageFileZone = (llPageFileMax * kMegabyte + VolData.BytesPerCluster - 1) / VolData.BytesPerCluster;
  }
  VolData.PageFileTargetStartLcn = VolData.TotalClusters - *pllPageFileZone;
  VolData.PageFileTargetEndLcn = VolData.TotalClusters - 1;
  if (VolData.PageFileTargetStartLcn < 0 || VolData.PageFileTargetEndLcn < 0) {
    VolData.PageFileTargetStartLcn = -1;
    VolData.PageFileTargetEndLcn = -1;
    return FALSE;
  }
  return TRUE;
}

void ShowOutcome(ULONG ulMessage) { ShowStageClosingLine(GetString(ulMessage), 0, TRUE); }

}  // namespace

BOOL PlaceVerifyPagingFile(LONG lStageNumber, LONGLONG llFrn, LONGLONG* pllPageFileZone, const BYTE* pMftBitmap,
                           LONGLONG, LONGLONG, LONG* plPageOpt) {
  swprintf(cOutline, GetString(MSG_STAGE_PAGING_FILE_PLACEMENT), lStageNumber);
  ShowMessage(cOutline);
  if (llFrn < 0) {
    ShowMessage(GetString(MSG_PAGING_FILE_NOT_FOUND));
    *plPageOpt = 0;
    return TRUE;
  }
  if (!DirectReadVolumeBitmap() || GlobalLock(VolData.hVolumeBitmap) == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  if (!LoadPagingFile(llFrn, pMftBitmap)) return FALSE;
  if (_wcsicmp(VolData.cFileName, cPageFile) != 0) {
    ShowMessage(GetString(MSG_PAGING_FILE_NOT_REGISTERED));
    *plPageOpt = 0;
    return TRUE;
  }
  if (!ComputeTargetArea(pllPageFileZone)) {
    ShowMessage(GetString(MSG_PAGING_FILE_NO_PLACEMENT));
    *plPageOpt = 0;
    return TRUE;
  }
  const LONGLONG llZone = *pllPageFileZone;
  const LONGLONG llTargetLcn = VolData.PageFileTargetStartLcn;
  SetForbiddenZone(VolData.pForbiddenZone, llTargetLcn, llZone, kPagingFileZone, 1);
  VolData.NumForbiddenZones = kPagingFileZone + 1;

  LONGLONG FreeStartLcn = 0;
  LONGLONG FreeCount = 0;
  BOOL bPlaced = VolData.NumberOfExtents > 0 && VolData.pExtentList[0].StartingLcn == llTargetLcn;
  if (!bPlaced) {
    if (!FirstFreeRunFrom(llTargetLcn, &FreeStartLcn, &FreeCount)) return FALSE;
    // A failed move has been reported by the engine; the file then counts as not placed.
    bPlaced = FreeCount != 0 && FreeStartLcn == llTargetLcn && FreeCount >= VolData.NumberOfClusters && bMoveFiles &&
              NTFSMoveFile(llTargetLcn);
  }
  if (!FirstFreeRunFrom(llTargetLcn + VolData.NumberOfClusters, &FreeStartLcn, &FreeCount)) return FALSE;
  const BOOL bClear = FreeCount >= llZone - VolData.NumberOfClusters;

  if (bPlaced && bClear) {
    *plPageOpt = 0;
    CheckExcluded(TRUE);
    ShowOutcome(MSG_PAGING_FILE_PLACED);
  } else {
    ShowOutcome(MSG_PAGING_FILE_AREA_NOT_CLEAR);
  }
  return TRUE;
}
