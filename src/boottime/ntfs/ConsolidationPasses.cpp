// The consolidation passes: the volume is cut into zones, and from the last
// zone to the first every file that starts in the zone or after it moves to
// the first free run that holds it, a contiguous file only toward the front.
// A zone in which nothing moved makes the next sweep the last (zone 0).
#include "FullFilePasses.h"
#include "ProgressDisplay.h"

namespace {

// Where the current file may go, given its first cluster and the zone's start.
using PlaceFile = BOOL (*)(LONGLONG* pllStart);

// Pass 1: a contiguous file only to a run that starts at or before its own
// first cluster; a fragmented one anywhere, the MFT zone as a last resort.
BOOL PlaceOnWholeVolume(LONGLONG* pllStart) {
  VolData.DestEndLcn = VolData.bFragmented ? VolData.TotalClusters : VolData.StartingLcn;
  LONGLONG llCount = 0;
  FindRunAnywhere(pllStart, &llCount);
  return *pllStart <= VolData.DestEndLcn && llCount >= VolData.NumberOfClusters;
}

// Passes 3 and 5: only runs before the file's first cluster when it is
// contiguous, and never the MFT zone.
BOOL PlaceBeforeFile(LONGLONG* pllStart) {
  VolData.DestEndLcn = VolData.bFragmented ? VolData.TotalClusters - 1 : VolData.StartingLcn - 1;
  LONGLONG llCount = 0;
  FindRunForFile(0, VolData.DestEndLcn, pllStart, &llCount);
  return llCount >= VolData.NumberOfClusters;
}

struct ZONE_SWEEPS {
  LONGLONG llZones;
  PlaceFile pPlace;
  STAGE_PROGRESS* pStage;  // null: the global progress
};

void CountFileRead(const ZONE_SWEEPS& sweeps) {
  if (sweeps.pStage == nullptr) {
    UpdateProgress();
  } else {
    UpdateStageProgress(sweeps.pStage);
  }
}

void RefreshPrefix(const ZONE_SWEEPS& sweeps) {
  if (sweeps.pStage == nullptr) {
    ForceProgress();
  } else {
    SetStageProgressPrefix(sweeps.pStage);
  }
}

LONGLONG SweepZones(DEFRAG_RUN* pRun, const ZONE_SWEEPS& sweeps) {
  LONGLONG llMoved = 0;
  for (LONGLONG llZone = sweeps.llZones - 1; llZone >= 0; --llZone) {
    const LONGLONG llZoneStart = VolData.TotalClusters / sweeps.llZones * llZone;
    LONGLONG llFreePass = 0;
    STAGE_WALK walk;
    StartStageWalk(&walk, kFirstUserRecord, pRun->pMftBitmap, &pRun->lKbdCheck);
    while (NextStageFile(&walk)) {
      CountFileRead(sweeps);
      if (!IsPassCandidate() || VolData.StartingLcn < llZoneStart) continue;
      RefreshPrefix(sweeps);
      LONGLONG llStart = 0;
      if (!sweeps.pPlace(&llStart)) continue;
      if (MoveCurrentFile(llStart)) {
        ++llMoved;
        ++llFreePass;
      }
    }
    if (walk.bAborted) return -1;
    if (llFreePass == 0 && llZone >= 2) llZone = 1;
  }
  return llMoved;
}

}  // namespace

LONGLONG ConsolidateIn16Zones(DEFRAG_RUN* pRun) {
  InitializeProgress(pRun->FilesOnDisk * 16, 20);
  return SweepZones(pRun, {16, PlaceOnWholeVolume, nullptr});
}

LONGLONG ConsolidateIn8Zones(DEFRAG_RUN* pRun) {
  STAGE_PROGRESS stage;
  InitializeStageProgress(&stage, pRun->FilesOnDisk * 8);
  return SweepZones(pRun, {8, PlaceBeforeFile, &stage});
}
