// The stages that bring directories and attributes together: toward the
// front of the volume (options 1 and 2), or into the directory and attribute
// areas that the clearing stage has emptied (options 3 and 4).
#include "DirectoryStages.h"
#include "FreeSpac.h"
#include "MftDefrag.h"
#include "NtfsMessages.h"
#include "StringTable.h"
#include "VolumeBitmapWriteBack.h"

namespace {

struct CONSOLIDATION {
  LONGLONG llDirectories;
  LONGLONG llAttributes;
  STAGE_PROGRESS stage;
};

BOOL StartConsolidation(const DEFRAG_RUN* pRun, CONSOLIDATION* pCounts) {
  *pCounts = {};
  if (pRun->FilesOnDisk == 0) {
    REPORT_EF();
    return FALSE;
  }
  InitializeStageProgress(&pCounts->stage, pRun->FilesOnDisk);
  return TRUE;
}

void ShowConsolidationEnd(const CONSOLIDATION& counts) {
  ShowStageClosingLine(GetString(MSG_MOVED_DIRECTORIES_TO_AREA), counts.llDirectories, FALSE);
  ShowStageClosingLine(GetString(MSG_MOVED_ATTRIBUTES_TO_AREA), counts.llAttributes, TRUE);
}

// The current directory to the first run from llLow on that holds it.
void MoveDirectoryFrom(LONGLONG llLow, CONSOLIDATION* pCounts) {
  const LONGLONG llRun = FindDirectoryRun(VolData.NumberOfClusters, llLow);
  if (llRun < 0 || !bMoveFiles) return;
  SetStageProgressPrefix(&pCounts->stage);
  if (MoveCurrentFile(llRun)) ++pCounts->llDirectories;
}

BOOL AttributesInPlace(const DIRECTORY_AREA& area) {
  return VolData.NumberAttribClusters > 0 && VolData.NumberAttribExtents > 0 &&
         AllClustersInZone(VolData.pAttribExtentList, VolData.NumberAttribExtents, area.LoAttBound, area.HiAttBound) &&
         !VolData.bAttribFragmented;
}

BOOL DirectoryInPlace(const DIRECTORY_AREA& area) {
  return VolData.NumberOfClusters > 0 &&
         AllClustersInZone(VolData.pExtentList, VolData.NumberOfExtents, area.LoDirBound, area.HiDirBound) &&
         !VolData.bFragmented;
}

// Attributes go to the attribute area or behind it, never into the directory area.
BOOL MoveAttributesIntoArea(CONSOLIDATION* pCounts) {
  IgnoreForbiddenZone(VolData.pForbiddenZone, kAttributeZone);
  HonorForbiddenZone(VolData.pForbiddenZone, kDirectoryZone);
  const BOOL bMoved = MoveAttributesFrom(VolData.pForbiddenZone[kAttributeZone].StartingLcn, &pCounts->llAttributes);
  HonorForbiddenZone(VolData.pForbiddenZone, kAttributeZone);
  return bMoved;
}

// Directories go to the directory area or behind the attribute area.
void MoveDirectoryIntoArea(CONSOLIDATION* pCounts) {
  SetStageProgressPrefix(&pCounts->stage);
  HonorForbiddenZone(VolData.pForbiddenZone, kAttributeZone);
  IgnoreForbiddenZone(VolData.pForbiddenZone, kDirectoryZone);
  const LONGLONG llRun = FindDirectoryRun(VolData.NumberOfClusters, VolData.pForbiddenZone[kDirectoryZone].StartingLcn);
  HonorForbiddenZone(VolData.pForbiddenZone, kDirectoryZone);
  if (llRun >= 0 && MoveCurrentFile(llRun)) ++pCounts->llDirectories;
}

}  // namespace

BOOL ConsolidateTowardFront(DEFRAG_RUN* pRun, LONG lOption) {
  if (lOption == 1 && !DirectReadVolumeBitmap()) {
    REPORT_EF();
    return FALSE;
  }
  CONSOLIDATION counts;
  if (!StartConsolidation(pRun, &counts)) return FALSE;
  if (!LoadMftRecord(pRun) || !MoveMftAttributesFrom(0, &counts.llAttributes)) return FALSE;
  STAGE_WALK walk;
  StartStageWalk(&walk, kRootRecord, pRun->pMftBitmap, &pRun->lKbdCheck);
  while (NextStageFile(&walk)) {
    UpdateStageProgress(&counts.stage);
    if (!MoveAttributesFrom(0, &counts.llAttributes)) return FALSE;
    if (!VolData.bDirectory || !MayMoveCurrentFile(bMoveFiles)) continue;
    MoveDirectoryFrom(0, &counts);
  }
  if (walk.bAborted) return FALSE;
  ShowConsolidationEnd(counts);
  return TRUE;
}

BOOL ConsolidateIntoArea(DEFRAG_RUN* pRun, const DIRECTORY_AREA& area) {
  if (!DirectReadVolumeBitmap()) {
    REPORT_EF();
    return FALSE;
  }
  CONSOLIDATION counts;
  if (!StartConsolidation(pRun, &counts)) return FALSE;
  IgnoreForbiddenZone(VolData.pForbiddenZone, kDirectoryZone);
  IgnoreForbiddenZone(VolData.pForbiddenZone, kAttributeZone);
  if (!LoadMftRecord(pRun)) return FALSE;
  // The MFT's attributes in place stay as every file's do; otherwise each run
  // would carry them on to the next free run behind the area's start.
  if (!AttributesInPlace(area) && !MoveMftAttributesFrom(area.LoAttBound, &counts.llAttributes)) return FALSE;
  STAGE_WALK walk;
  StartStageWalk(&walk, kRootRecord, pRun->pMftBitmap, &pRun->lKbdCheck);
  while (NextStageFile(&walk)) {
    UpdateStageProgress(&counts.stage);
    if (!AttributesInPlace(area) && !MoveAttributesIntoArea(&counts)) return FALSE;
    if (!VolData.bDirectory || DirectoryInPlace(area) || !MayMoveCurrentFile(bMoveFiles)) continue;
    MoveDirectoryIntoArea(&counts);
  }
  HonorForbiddenZone(VolData.pForbiddenZone, kAttributeZone);
  HonorForbiddenZone(VolData.pForbiddenZone, kDirectoryZone);
  if (walk.bAborted) return FALSE;
  ShowConsolidationEnd(counts);
  return TRUE;
}
