// The order of the directory and attribute stages. Options 1 and 2 run one
// stage; options 3 and 4 clear the target area, bring the MFT's extents
// together when that is asked for, consolidate into the area and then move
// the metadata files into the attribute area.
#include "DirectoryStages.h"

#include "FreeSpac.h"
#include "NtfsMessages.h"
#include "VolumeBitmapWriteBack.h"

namespace {

constexpr LONG kZoneListLevel = 2;

void ShowForbiddenZones() {
  if (lLogLevel < kZoneListLevel) return;
  ShowDiag(u"Forbidden Zones\n");
  for (LONGLONG i = 0; i < VolData.NumForbiddenZones; ++i) {
    const EXTENT_LIST& zone = VolData.pForbiddenZone[i];
    swprintf(cOutline, u"%ld: StartingLcn=0x%08lx ClusterCount=0x%08lx Honored=0x%08lx\n", static_cast<LONG>(i),
             static_cast<ULONG>(zone.StartingLcn), static_cast<ULONG>(zone.ClusterCount),
             static_cast<ULONG>(zone.OriginalLcn));
    ShowDiag(cOutline);
  }
}

DirectoryOutcome Outcome(BOOL bGoOn) { return bGoOn ? DirectoryOutcome::kDone : DirectoryOutcome::kEnded; }

DirectoryOutcome RunFrontStage(DEFRAG_RUN* pRun, LONG lOption) {
  ShowStageHeader(lOption == 1 ? MSG_STAGE_DIRECTORIES_TO_FREE_RUN : MSG_STAGE_DIRECTORIES_TO_FRONT,
                  &pRun->lStageNumber);
  return Outcome(ConsolidateTowardFront(pRun, lOption));
}

DirectoryOutcome RunAreaStages(DEFRAG_RUN* pRun, const DIRECTORY_AREA& area) {
  if (PlacementWanted() && !PlacePagingFile(pRun)) return DirectoryOutcome::kEnded;
  ShowForbiddenZones();
  if (AbortBeforeStage()) return DirectoryOutcome::kEnded;
  ShowStageHeader(MSG_STAGE_CLEARING_DIRECTORY_AREA, &pRun->lStageNumber);
  if (!ClearDirectoryArea(pRun)) return DirectoryOutcome::kEnded;
  if (lMFTOpt == 1 && !MinimizeMft(pRun)) return DirectoryOutcome::kEnded;
  if (AbortBeforeStage()) return DirectoryOutcome::kEnded;
  ShowStageHeader(MSG_STAGE_DIRECTORIES_INTO_AREA, &pRun->lStageNumber);
  if (!ConsolidateIntoArea(pRun, area)) return DirectoryOutcome::kEnded;
  if (AbortBeforeStage()) return DirectoryOutcome::kEnded;
  return Outcome(MinimizeMetadata(pRun));
}

}  // namespace

DirectoryOutcome RunDirectoryStages(DEFRAG_RUN* pRun) {
  // Dropping a reason on the way may clear the option; the stages keep the one they began with.
  const LONG lOption = lDirsOpt;
  DIRECTORY_AREA area{};
  const DirectoryOutcome target = SetDirectoryTargets(pRun, lOption, &area);
  if (target != DirectoryOutcome::kDone) return target;
  if (lOption >= 3 && !DirectReadVolumeBitmap()) {
    REPORT_EF();
    return DirectoryOutcome::kEnded;
  }
  ShowDirectoryTargets(pRun, area);
  if (AbortBeforeStage()) return DirectoryOutcome::kEnded;
  return lOption <= 2 ? RunFrontStage(pRun, lOption) : RunAreaStages(pRun, area);
}
