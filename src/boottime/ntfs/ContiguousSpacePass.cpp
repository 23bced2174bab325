// The pass that makes fragmented files contiguous wherever a free run holds
// them; contiguous files stay where they are.
#include "FullFilePasses.h"
#include "ProgressDisplay.h"

LONGLONG ZudozeToContiguousSpace(DEFRAG_RUN* pRun) {
  LONGLONG llMoved = 0;
  STAGE_PROGRESS stage;
  InitializeStageProgress(&stage, pRun->FilesOnDisk);
  STAGE_WALK walk;
  StartStageWalk(&walk, kFirstUserRecord, pRun->pMftBitmap, &pRun->lKbdCheck);
  while (NextStageFile(&walk)) {
    UpdateStageProgress(&stage);
    if (!VolData.bFragmented || !IsPassCandidate()) continue;
    SetStageProgressPrefix(&stage);
    VolData.DestEndLcn = VolData.TotalClusters - 1;
    LONGLONG llStart = 0;
    LONGLONG llCount = 0;
    FindRunForFile(0, VolData.DestEndLcn - 1, &llStart, &llCount);
    if (llCount >= VolData.NumberOfClusters && MoveCurrentFile(llStart)) ++llMoved;
  }
  return walk.bAborted ? -1 : llMoved;
}
