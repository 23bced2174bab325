// The metadata stage that opens a run whose directory option sets a
// directory and attribute area. The directory stages set that area only
// after the gathering pass; without it the opening stage would take the
// first free runs from cluster 0, which for these options may be the coming
// directory area, the directories would then gather behind the metadata
// files, and the closing metadata stage would move those files out again on
// every run. Counting the directories and attributes beforehand as the
// gathering pass will count them gives the bounds the directory stages will
// set, so the opening stage fills the attribute area and leaves the
// directory area free.
#include "DirectoryStages.h"
#include "MftDefrag.h"

namespace {

// Adds what the gathering pass adds to the counts: the metadata files, the
// attribute clusters of the root directory and of every file, and the
// clusters of every directory. The last file walked stays in the current-file
// slot, as after the gathering pass: option 4 asks about it. FALSE after a
// confirmed abort.
BOOL CountAsTheGatheringWill(DEFRAG_RUN* pForecast, LONGLONG* plKbdCheck) {
  pForecast->NumberAttClusters += GetMetadataClusterCount(pForecast->pMftBitmap);
  STAGE_WALK walk;
  StartStageWalk(&walk, kRootRecord, pForecast->pMftBitmap, plKbdCheck);
  while (NextStageRecord(&walk)) {
    VolData.StartingLcn = 0;
    if (!ManualGetExtentList(0)) continue;
    pForecast->NumberAttClusters += VolData.NumberAttribClusters;
    if (VolData.bDirectory) pForecast->NumberDirClusters += VolData.NumberOfClusters;
  }
  return !walk.bAborted;
}

}  // namespace

BOOL MinimizeMetadataBeforeDirectoryStages(DEFRAG_RUN* pRun) {
  if (lDirsOpt != kMftZoneOption && lDirsOpt != kBehindBitmapStartOption) return MinimizeMetadata(pRun);
  DEFRAG_RUN forecast = *pRun;
  if (!CountAsTheGatheringWill(&forecast, &pRun->lKbdCheck)) return FALSE;
  const EXTENT_LIST directoryZone = VolData.pForbiddenZone[kDirectoryZone];
  const EXTENT_LIST attributeZone = VolData.pForbiddenZone[kAttributeZone];
  const LONGLONG llZones = VolData.NumForbiddenZones;
  DIRECTORY_AREA area{};
  SetDirectoryTargets(&forecast, lDirsOpt, &area);
  const BOOL bDone = MinimizeMetadata(pRun);
  // Until the directory stages set them, the zones stay as they were for the stages in between.
  VolData.pForbiddenZone[kDirectoryZone] = directoryZone;
  VolData.pForbiddenZone[kAttributeZone] = attributeZone;
  VolData.NumForbiddenZones = llZones;
  return bDone;
}
