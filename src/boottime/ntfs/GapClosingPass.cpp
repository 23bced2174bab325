// The gap pass: a file with a free cluster directly in front of it (outside
// every honoured zone) moves to an earlier run that holds it or, failing
// that, behind the highest contiguous file. Up to nine sweeps, each starting
// an eighth of the files further on; a sweep that moves nothing makes the
// next one the last.
#include "FreeSpac.h"
#include "FullFilePasses.h"
#include "ProgressDisplay.h"

namespace {

constexpr LONGLONG kSweeps = 8;

// The highest first cluster of a contiguous file with its data outside its record.
LONGLONG HighestContiguousStart(DEFRAG_RUN* pRun, BOOL* pbAborted) {
  LONGLONG llHiLcn = 0;
  STAGE_WALK walk;
  StartStageWalk(&walk, kFirstUserRecord, pRun->pMftBitmap, &pRun->lKbdCheck);
  while (NextStageFile(&walk)) {
    if (!VolData.bDirectory && !VolData.bSmallFile && !VolData.bFragmented && VolData.NumberOfClusters > 0 &&
        VolData.StartingLcn > llHiLcn) {
      llHiLcn = VolData.StartingLcn;
    }
  }
  *pbAborted = walk.bAborted;
  return llHiLcn;
}

// Whether a free cluster outside every honoured zone lies just before the
// current file. FALSE in *pbLocked when the bitmap cannot be read.
BOOL FreeClusterInFront(BOOL* pbLocked) {
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  *pbLocked = pBitmap != nullptr;
  if (pBitmap == nullptr) return FALSE;
  const LONGLONG llBefore = VolData.StartingLcn - 1;
  BOOL bFree = FALSE;
  // The first cluster comes from the file's record: only one inside the volume has a bit in front of it.
  if (VolData.StartingLcn > 0 && VolData.StartingLcn <= VolData.TotalClusters) {
    const ULONG ulWord = reinterpret_cast<const ULONG*>(pBitmap->Buffer)[llBefore / 32];
    bFree = (ulWord & (1UL << (llBefore % 32))) == 0 &&
            !IsExtentInForbiddenZone(llBefore, 1, VolData.pForbiddenZone, VolData.NumForbiddenZones);
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return bFree;
}

// An earlier run for the file, or else one behind the highest contiguous file.
BOOL PlaceGapFile(LONGLONG llHiLcn, LONGLONG* pllStart) {
  VolData.DestEndLcn = VolData.bFragmented ? VolData.TotalClusters : VolData.StartingLcn;
  LONGLONG llCount = 0;
  FindRunAnywhere(pllStart, &llCount);
  if (*pllStart <= VolData.DestEndLcn && llCount >= VolData.NumberOfClusters) return TRUE;
  FindRunForFile(llHiLcn + 1, VolData.TotalClusters - 1, pllStart, &llCount);
  return llCount > 0;
}

}  // namespace

LONGLONG CloseGaps(DEFRAG_RUN* pRun) {
  LONGLONG llMoved = 0;
  STAGE_PROGRESS stage;
  InitializeStageProgress(&stage, pRun->FilesOnDisk * kSweeps);
  for (LONGLONG llSweep = 0; llSweep <= kSweeps; ++llSweep) {
    BOOL bAborted = FALSE;
    const LONGLONG llHiLcn = HighestContiguousStart(pRun, &bAborted);
    if (bAborted) return -1;
    LONGLONG llFreePass = 0;
    STAGE_WALK walk;
    StartStageWalk(&walk, pRun->FilesOnDisk / kSweeps * llSweep + kFirstUserRecord, pRun->pMftBitmap, &pRun->lKbdCheck);
    while (NextStageFile(&walk)) {
      UpdateStageProgress(&stage);
      BOOL bLocked = FALSE;
      const BOOL bGap = FreeClusterInFront(&bLocked);
      if (!bLocked) {
        REPORT_EF();
        return -1;
      }
      if (!bGap || !IsPassCandidate() || VolData.StartingLcn >= llHiLcn) continue;
      SetStageProgressPrefix(&stage);
      LONGLONG llStart = 0;
      if (!PlaceGapFile(llHiLcn, &llStart)) continue;
      if (MoveCurrentFile(llStart)) {
        ++llMoved;
        ++llFreePass;
      }
    }
    if (walk.bAborted) return -1;
    if (llFreePass == 0 && llSweep < kSweeps - 1) llSweep = kSweeps - 1;
  }
  cProgress[0] = 0;
  return llMoved;
}
