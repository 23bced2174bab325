// The clearing stage of options 3 and 4: every file that touches an honoured
// zone (the MFT zone, the directory area, or with its data the attribute
// area) is moved out of it, whole where a run holds it, else extent by
// extent; its attributes go behind the attribute area. A contiguous
// directory already in the directory area stays.
#include "DirectoryStages.h"
#include "FreeSpac.h"
#include "NtfsMessages.h"
#include "RunOptions.h"
#include "StringTable.h"
#include "moventfs.h"

namespace {

constexpr LONG kPathCacheLevel = 2;

struct CLEARING {
  LONGLONG llFiles;
  LONGLONG llExtents;
  LONGLONG llAttributes;
  STAGE_PROGRESS stage;
};

// Whether the current file stays where it is.
BOOL StaysPut() {
  LONGLONG llZone = 0;
  if (!IsInForbiddenZone(VolData.pForbiddenZone, VolData.NumForbiddenZones, &llZone)) return TRUE;
  if (VolData.bDirectory && !VolData.bFragmented && llZone == kDirectoryZone) return TRUE;
  return (VolData.NumberOfClusters == 0 && VolData.NumberAttribClusters == 0) || !LegalToMove() || VolData.bSmallFile;
}

// Each extent of a fragmented file that lies in an honoured zone, to the
// first run that holds it.
void MoveExtentsOut(CLEARING* pCounts) {
  for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
    const EXTENT_LIST extent = VolData.pExtentList[i];
    if (extent.StartingLcn < 0 || !IsExtentInForbiddenZone(extent.StartingLcn, extent.ClusterCount,
                                                           VolData.pForbiddenZone, VolData.NumForbiddenZones)) {
      continue;
    }
    const LONGLONG llRun = FindDirectoryRun(extent.ClusterCount, 0);
    if (llRun < 0 || !bMoveFiles) continue;
    ShowFileBeforeMove(llRun);
    TRACE_CALL(5, u"OffLineDefrag", u"NTFSMoveExtent");
    if (NTFSMoveExtent(llRun, i)) ++pCounts->llExtents;
  }
}

BOOL ClearCurrentFile(CLEARING* pCounts) {
  if (!MoveAttributesFrom(VolData.pForbiddenZone[kAttributeZone].StartingLcn, &pCounts->llAttributes)) return FALSE;
  if (VolData.NumberOfClusters == 0) return TRUE;
  SetStageProgressPrefix(&pCounts->stage);
  const LONGLONG llRun = FindDirectoryRun(VolData.NumberOfClusters, 0);
  if (llRun >= 0) {
    if (MoveCurrentFile(llRun)) ++pCounts->llFiles;
  } else if (VolData.bFragmented) {
    MoveExtentsOut(pCounts);
  }
  return TRUE;
}

void ShowClearingEnd(const CLEARING& counts) {
  if (counts.llExtents > 0) ShowStageClosingLine(GetString(MSG_MFT_EXTENTS_MOVED), counts.llExtents, FALSE);
  ShowStageClosingLine(GetString(MSG_MOVED_FROM_DIRECTORY_AREA), counts.llFiles, TRUE);
  if (lLogLevel < kPathCacheLevel) return;
  swprintf(cOutline, u"PathCache Tries = %ld, Hits=%ld, Replacements=%ld\n\n",
           static_cast<LONG>(VolData.llNumPathAccesses), static_cast<LONG>(VolData.llNumPathHits),
           static_cast<LONG>(VolData.llNumPathReplacements));
  ShowMessage(cOutline);
}

}  // namespace

BOOL ClearDirectoryArea(DEFRAG_RUN* pRun) {
  CLEARING counts{};
  InitializeStageProgress(&counts.stage, pRun->FilesOnDisk);
  STAGE_WALK walk;
  StartStageWalk(&walk, kRootRecord, pRun->pMftBitmap, &pRun->lKbdCheck);
  while (NextStageFile(&walk)) {
    UpdateStageProgress(&counts.stage);
    if (StaysPut()) continue;
    if (!ClearCurrentFile(&counts)) return FALSE;
  }
  if (walk.bAborted) return FALSE;
  ShowClearingEnd(counts);
  return TRUE;
}
