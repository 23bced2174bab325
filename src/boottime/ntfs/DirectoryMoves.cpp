// What the directory stages share: the search for a run and the moves of a
// file's attributes and of the MFT's own.
#include "DirectoryStages.h"
#include "FreeSpac.h"
#include "MftMirrorSync.h"
#include "moventfs.h"

LONGLONG FindDirectoryRun(LONGLONG n, LONGLONG llLow) {
  LONGLONG llStart = 0;
  LONGLONG llCount = 0;
  FindSafeFreeSpace(n, llLow, VolData.TotalClusters - 1, &llStart, &llCount, VolData.pForbiddenZone,
                    VolData.NumForbiddenZones);
  // A run may start at cluster 0, so a zero count, not a zero start, marks a failed search, and -1
  // carries that back to the caller.
  return llCount == 0 ? -1 : llStart;
}

BOOL MoveAttributesFrom(LONGLONG llLow, LONGLONG* pllMoved) {
  if (VolData.NumberAttribClusters == 0) return TRUE;
  const LONGLONG llRun = FindDirectoryRun(VolData.NumberAttribClusters, llLow);
  // Having no run, or having attribute moves switched off, is not an error: the attributes stay
  // where they are, *pllMoved is unchanged and the driver goes on.
  if (llRun < 0 || !bMoveAttrs) return TRUE;
  TRACE_CALL(5, u"OffLineDefrag", u"NTFSMoveAttrib");
  if (!NTFSMoveAttrib(llRun)) {
    REPORT_EF();
    return FALSE;
  }
  ++*pllMoved;
  return TRUE;
}

BOOL LoadMftRecord(const DEFRAG_RUN* pRun) {
  LONGLONG llRecord = 0;
  VolData.FileRecordNumber = 0;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pRun->pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord) ||
      llRecord != 0 || !ManualGetExtentList(0)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL MoveMftAttributesFrom(LONGLONG llLow, LONGLONG* pllMoved) {
  const LONGLONG llBefore = *pllMoved;
  if (!MoveAttributesFrom(llLow, pllMoved)) return FALSE;
  // An unchanged count means nothing moved, so the MFT's extent list and mirror are left alone.
  if (*pllMoved == llBefore) return TRUE;
  if (!SaveMFTExtentList() || !SyncNTFSMirror()) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}
