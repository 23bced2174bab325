// The order of the full file passes, the MFT and paging-file work between
// them, and what the passes share.
#include "FullFilePasses.h"

#include "FreeSpac.h"
#include "NtfsMessages.h"
#include "ProgressDisplay.h"
#include "RunOptions.h"
#include "StringTable.h"
#include "VolumeBitmapWriteBack.h"

namespace {

constexpr LONG kFileOptFull = 1;
// Forbidden zone 0 is the one FindRunAnywhere lifts for fragmented files.
constexpr LONGLONG kMftZone = 0;

struct FILE_PASS {
  ULONG ulHeader;
  ULONG ulClosingLine;
  LONGLONG (*pRun)(DEFRAG_RUN*);
};

// The passes run in this order; passes 3 and 5 share ConsolidateIn8Zones with different headers.
constexpr FILE_PASS kPasses[] = {
    {MSG_STAGE_CONSOLIDATING_IN_16_ZONES, MSG_MOVED_DURING_CONSOLIDATION, ConsolidateIn16Zones},
    {MSG_STAGE_CLOSING_GAPS, MSG_MOVED_DURING_GAP_ADJUSTMENT, CloseGaps},
    {MSG_STAGE_CONSOLIDATING_IN_8_ZONES, MSG_MOVED_DURING_CONSOLIDATION, ConsolidateIn8Zones},
    {MSG_STAGE_CONTIGUOUS_SPACE_ONLY, MSG_MOVED_DURING_PASS, ZudozeToContiguousSpace},
    {MSG_STAGE_CONSOLIDATING_AGAIN, MSG_MOVED_DURING_CONSOLIDATION, ConsolidateIn8Zones},
};

// MFT minimization while the MFT still needs it and placement while it is
// asked for; either may end the file work.
BOOL WorkBetweenPasses(DEFRAG_RUN* pRun) {
  if (lMFTOpt == 1 && !MinimizeMftAndMetadata(pRun)) return FALSE;
  return !PlacementWanted() || PlacePagingFile(pRun);
}

}  // namespace

BOOL IsPassCandidate() {
  return !VolData.bDirectory && VolData.NumberOfClusters > 0 && !VolData.bSmallFile && LegalToMove();
}

void FindRunForFile(LONGLONG llLow, LONGLONG llHigh, LONGLONG* pllStart, LONGLONG* pllCount) {
  FindSafeFreeSpace(VolData.NumberOfClusters, llLow, llHigh, pllStart, pllCount, VolData.pForbiddenZone,
                    VolData.NumForbiddenZones);
}

void FindRunAnywhere(LONGLONG* pllStart, LONGLONG* pllCount) {
  FindRunForFile(0, VolData.TotalClusters - 1, pllStart, pllCount);
  // Only a fragmented file that found no run large enough gets the second search.
  if (*pllCount >= VolData.NumberOfClusters || !VolData.bFragmented) return;
  IgnoreForbiddenZone(VolData.pForbiddenZone, kMftZone);
  FindRunForFile(0, VolData.TotalClusters - 1, pllStart, pllCount);
  // Honour is restored at once, so later searches avoid the zone again.
  HonorForbiddenZone(VolData.pForbiddenZone, kMftZone);
}

BOOL RunFullFilePasses(DEFRAG_RUN* pRun) {
  for (const FILE_PASS& pass : kPasses) {
    if (!WorkBetweenPasses(pRun)) return FALSE;
    // With any option other than a full run, the between-pass work runs once and no pass runs.
    if (lFileOpt != kFileOptFull) return TRUE;
    if (AbortBeforeStage()) return FALSE;
    ShowStageHeader(pass.ulHeader, &pRun->lStageNumber);
    // The bitmap is reread before each pass because the previous pass moved files.
    if (!DirectReadVolumeBitmap()) {
      REPORT_EF();
      return FALSE;
    }
    const LONGLONG llMoved = pass.pRun(pRun);
    // A negative count means the pass ended the driver.
    if (llMoved < 0) return FALSE;
    ShowStageClosingLine(GetString(pass.ulClosingLine), llMoved, TRUE);
  }
  // The between-pass work runs once more after the last pass, six times in all.
  return WorkBetweenPasses(pRun);
}
