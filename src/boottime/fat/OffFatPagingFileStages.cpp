// The paging file during the stages: recognized while gathering, placed at
// the start of a target area at the volume's end and checked between
// stages, or moved whole into the largest free run.
#include "FatMessages.h"
#include "FatMove.h"
#include "FatRunOptions.h"
#include "FreeSpac.h"
#include "OffFatStages.h"
#include "StringTable.h"

namespace {

// Values of lPageOpt used here: kPageKeep means no paging-file work is left; minimize and place
// each select a stage.
constexpr LONG kPageKeep = 0;
constexpr LONG kPageMinimize = 2;
constexpr LONG kPagePlace = 3;
constexpr LONGLONG kMegabyte = 1'048'576;
constexpr LONG kWalkTraceLevel = 9;
constexpr LONG kRunTableEntries = 200;
// The bit in lDirsPending and lFilesPending that paging-file work contributes;
// WithdrawPagingFileWork clears it.
constexpr LONG kPendingForPagingFile = 4;

struct FreeRun {
  LONGLONG StartingLcn;
  LONGLONG ClusterCount;
};

BOOL IsPagingFile() { return _wcsicmp(VolData.cFileName, cPageFile) == 0; }

// Walks until the paging file: its extent list, its name for the move
// engine. *pFound FALSE when the walk ended without it. FALSE on a failure
// (reported) or a confirmed cancellation (told).
BOOL FindPagingFile(BOOL bAbortChecks, BOOL* pFound, WCHAR (&cName)[kFileNameText]) {
  *pFound = FALSE;
  if (!GetFatBootSector()) {
    REPORT_EF();
    return FALSE;
  }
  for (LONG lStep = 1;; ++lStep) {
    if (bAbortChecks && lStep % kAbortCheckSteps == 0 && OperatorCancelled()) return FALSE;
    if (!NextFatFile()) {
      REPORT_EF();
      return FALSE;
    }
    // An empty name from NextFatFile ends the walk: TRUE is returned with *pFound still FALSE.
    if (VolData.cFileName[0] == 0) return TRUE;
    if (lLogLevel == kWalkTraceLevel) {
      swprintf(cOutline, u"Found FATfile %s\n", VolData.cFileName);
      ShowDiag(cOutline);
    }
    if (IsPagingFile()) break;
  }
  // Extents are read only for the paging file. VolData is left on its entry for the callers that
  // use its extents and fragmentation.
  if (!GetExtentListManuallyFat()) {
    REPORT_EF();
    return FALSE;
  }
  if (!CurrentEntryName(cName)) return FALSE;
  *pFound = TRUE;
  return TRUE;
}

void ShowNotLocated() {
  swprintf(cOutline, GetString(MSG_PAGING_FILE_NOT_LOCATED), cPageFile);
  ShowDiag(cOutline);
}

// The first free run at or after llFrom.
BOOL FirstFreeRunFrom(LONGLONG llFrom, LONGLONG* pStart, LONGLONG* pCount) {
  *pStart = 0;
  *pCount = 0;
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  if (pBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  LONGLONG llAt = llFrom;
  // FindFreeExtent scans from llAt. A count of 0 means no free run lies at or after llFrom.
  FindFreeExtent(reinterpret_cast<ULONG*>(pBitmap->Buffer), VolData.TotalClusters, &llAt, pStart, pCount);
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}

// The target area at the volume's end, computed once. FALSE when it does
// not fit on the volume.
bool ComputeTargetArea(LONGLONG* pllZone) {
  // A start of -1 means not yet computed. Once it is set, later calls reuse it and ignore
  // *pllZone.
  if (VolData.PageFileTargetStartLcn != -1) return true;
  LONGLONG& start = VolData.PageFileTargetStartLcn;
  LONGLONG& end = VolData.PageFileTargetEndLcn;
  // A known zone size in clusters covers the volume's tail, ending at the last cluster.
  if (*pllZone != -1) {
    start = VolData.TotalClusters - *pllZone;
    end = VolData.TotalClusters - 1;
  } else {
    *pllZone = (llPageFileMax + 1) * kMegabyte / VolData.BytesPerCluster;
    start = VolData.TotalClusters - *pllZone;
    end = start + *pllZone - 1;
  }
  // A zone larger than the volume gives a negative start. Both bounds go back to -1 so a later
  // call computes again.
  if (start >= 0 && end >= 0) return true;
  start = end = -1;
  return false;
}

// The placed paging file joins the exclusion patterns.
BOOL ExcludePagingFile() {
  if (wcslen(VolData.cFileName) > kExcludeText - 1) {
    REPORT_EF();
    return FALSE;
  }
  // The name is stored and counted before the table's size is tested. Reaching kExcludePatterns
  // returns FALSE, reported.
  wcscpy(pExcludes[lExcludes++], VolData.cFileName);
  bExcludes = TRUE;
  if (lExcludes >= static_cast<LONG>(kExcludePatterns)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

// Inserts a run before the first entry that is not longer, or appends it;
// the last drops out of a full table.
void InsertRun(FreeRun* pRuns, LONG* plRuns, const FreeRun& run) {
  // The loop stops at the first run that is not longer than the new one, so a new run goes ahead
  // of earlier runs of equal length.
  LONG at = 0;
  while (at < *plRuns && pRuns[at].ClusterCount > run.ClusterCount) ++at;
  // In a full table, a run shorter than every entry is dropped.
  if (at == kRunTableEntries) return;
  // Entries shift down one slot from the last used one. For example, inserting at 5 into 200
  // entries moves 5..198 to 6..199, and the old last entry is lost.
  const LONG last = *plRuns < kRunTableEntries ? *plRuns : kRunTableEntries - 1;
  for (LONG i = last; i > at; --i) pRuns[i] = pRuns[i - 1];
  pRuns[at] = run;
  if (*plRuns < kRunTableEntries) ++*plRuns;
}

// The bitmap's free runs, longest first. FALSE on a failure, reported.
BOOL CollectFreeRuns(FreeRun* pRuns, LONG* plRuns) {
  *plRuns = 0;
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  if (pBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  LONGLONG llAt = 0;
  // Every free extent from LCN 0 is gathered; the loop ends when FindFreeExtent returns a zero
  // count.
  for (;;) {
    FreeRun run{};
    FindFreeExtent(reinterpret_cast<ULONG*>(pBitmap->Buffer), VolData.TotalClusters, &llAt, &run.StartingLcn,
                   &run.ClusterCount);
    if (run.ClusterCount == 0) break;
    InsertRun(pRuns, plRuns, run);
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}

// The fragmented paging file moved whole into the largest free run; the
// moved count, 0 or 1. FALSE when the run ends.
BOOL MovePagingFileToLargestRun(FreeRun* pRuns, LONGLONG* pMoved) {
  BOOL bFound = FALSE;
  static WCHAR cName[kFileNameText];
  // The mark is cleared for the search and set to -1 once the file is found.
  llPageFileMark = 0;
  if (!FindPagingFile(TRUE, &bFound, cName)) return FALSE;
  if (!bFound) {
    ShowNotLocated();
    return TRUE;
  }
  llPageFileMark = -1;
  if (!VolData.bFragmented) {
    ShowDiag(GetString(MSG_PAGING_FILE_CONTIGUOUS));
    return TRUE;
  }
  LONG lRuns = 0;
  if (!CollectFreeRuns(pRuns, &lRuns)) return FALSE;
  // pRuns[0] is the longest run, and it must hold the whole file.
  if (lRuns == 0 || pRuns[0].ClusterCount < VolData.NumberOfClusters) {
    ShowDiag(GetString(MSG_NO_RUN_FOR_PAGING_FILE));
    return TRUE;
  }
  // Without bMoveFiles the checks are still shown, but nothing moves.
  if (!bMoveFiles) return TRUE;
  EXTENT_LIST destination{};
  destination.StartingLcn = pRuns[0].StartingLcn;
  destination.ClusterCount = pRuns[0].ClusterCount;
  // The count becomes 1 only if both the move and the bitmap refresh succeed. A failure is shown,
  // yet TRUE keeps the run going.
  if (FatMoveFile(cName, VolData.NumberOfClusters, llParentChain, 1, &destination) && ManualGetVolumeBitmap()) {
    *pMoved = 1;
  } else {
    ShowDiag(GetString(MSG_PAGING_FILE_NOT_MOVED));
  }
  return TRUE;
}

}  // namespace

// 0 until the paging file is recognized or found, then -1. The placement check acts only at -1.
LONGLONG llPageFileMark = 0;

// An option is switched off only if the paging file was its only pending reason. lDirsPending 4
// becomes 0 and lDirsOpt becomes 0; lDirsPending 5 becomes 1 and lDirsOpt stays.
void WithdrawPagingFileWork() {
  lPageOpt = kPageKeep;
  const LONG lDirsBefore = lDirsPending;
  const LONG lFilesBefore = lFilesPending;
  lDirsPending &= ~kPendingForPagingFile;
  lFilesPending &= ~kPendingForPagingFile;
  if (lDirsBefore != 0 && lDirsPending == 0) lDirsOpt = 0;
  if (lFilesBefore != 0 && lFilesPending == 0) lFileOpt = 0;
}

void RecognizePagingFile() {
  // Called during gathering. It acts once (mark 0), only for place or minimize, and only when the
  // paging file exists.
  if ((lPageOpt != kPagePlace && lPageOpt != kPageMinimize) || llPageFileMark != 0 || !bPageFileFound) return;
  if (!IsPagingFile()) return;
  // A minimize request for a file with fewer than two fragments has nothing to do, so the work is
  // withdrawn.
  if (lPageOpt == kPageMinimize && VolData.NumberOfFragments < 2) {
    ShowDiag(GetString(MSG_PAGING_FILE_NOT_FRAGMENTED));
    WithdrawPagingFileWork();
    return;
  }
  llPageFileMark = -1;
}

BOOL CheckPagingFilePlacement() {
  if (lPageOpt != kPagePlace || !bPageFileFound || llPageFileMark != -1) return TRUE;
  // Each check counts as a stage. A verdict of kPageKeep ends the paging-file work.
  ++lStage;
  if (!PlaceVerifyPagingFile(lStage, &llPageFileZone, &lPageOpt)) {
    REPORT_EF();
    return FALSE;
  }
  if (lPageOpt == kPageKeep) WithdrawPagingFileWork();
  return TRUE;
}

BOOL PlaceVerifyPagingFile(LONG lStageNumber, LONGLONG* pllZone, LONG* plPageOpt) {
  swprintf(cOutline, GetString(bVerbose ? MSG_STAGE_PAGING_FILE_PLACEMENT : MSG_STAGE_UNNAMED), lStageNumber);
  ShowMessage(cOutline);
  if (!RebuildBitmap()) return FALSE;
  BOOL bFound = FALSE;
  static WCHAR cName[kFileNameText];
  if (!FindPagingFile(FALSE, &bFound, cName)) return FALSE;
  if (!bFound) {
    ShowNotLocated();
    *plPageOpt = kPageKeep;
    return TRUE;
  }
  if (!ComputeTargetArea(pllZone)) {
    ShowMessage(GetString(MSG_PLACEMENT_NOT_COMPUTABLE));
    *plPageOpt = kPageKeep;
    return TRUE;
  }
  const LONGLONG llStart = VolData.PageFileTargetStartLcn;
  const LONGLONG llClusters = VolData.NumberOfClusters;
  // The file counts as placed when its first extent begins at the zone's start.
  BOOL bPlaced = VolData.NumberOfExtents > 0 && VolData.pExtentList[0].StartingLcn == llStart;
  if (!bPlaced) {
    if (!RebuildBitmap()) return FALSE;
    LONGLONG llRun = 0;
    LONGLONG llRunClusters = 0;
    if (!FirstFreeRunFrom(llStart, &llRun, &llRunClusters)) return FALSE;
    // The file moves only if a free run begins exactly at the zone's start and holds the whole
    // file.
    if (llRun == llStart && llRunClusters >= llClusters && bMoveFiles) {
      EXTENT_LIST destination{};
      destination.StartingLcn = llStart;
      destination.ClusterCount = llClusters;
      if (FatMoveFile(cName, llClusters, llParentChain, 1, &destination)) {
        if (!RebuildBitmap()) return FALSE;
        bPlaced = TRUE;
      }
    }
  }
  if (!RebuildBitmap()) return FALSE;
  LONGLONG llRest = 0;
  LONGLONG llRestClusters = 0;
  if (!FirstFreeRunFrom(llStart + llClusters, &llRest, &llRestClusters)) return FALSE;
  // The first free run at or after the file's end must cover the rest of the zone. For example, a
  // zone of 131072 clusters and a file of 100000 needs 31072 clusters.
  const BOOL bRestFree = llRestClusters >= *pllZone - llClusters;
  // Only then is the file excluded and the option set to keep. Otherwise the option stays, so
  // later stages check again.
  if (bPlaced && bRestFree) {
    if (!ExcludePagingFile()) return FALSE;
    *plPageOpt = kPageKeep;
    ShowClosingLine(GetString(MSG_PAGING_FILE_PLACED));
  } else {
    ShowClosingLine(GetString(MSG_PAGING_FILE_AREA_NOT_CLEAR));
  }
  return TRUE;
}

BOOL MinimizePagingFile() {
  if (OperatorCancelled()) return FALSE;
  ShowStageTitle(MSG_STAGE_PAGING_FILE_MINIMIZATION);
  HANDLE hRuns = nullptr;
  FreeRun* pRuns = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(kRunTableEntries * sizeof(FreeRun)), &hRuns, &pRuns)) {
    REPORT_EF();
    return FALSE;
  }
  // The bitmap stays locked across the search and move, and is unlocked afterwards on every path.
  if (!RebuildBitmap() || GlobalLock(VolData.hVolumeBitmap) == nullptr) {
    REPORT_EF();
    GlobalFree(hRuns);
    return FALSE;
  }
  LONGLONG llMoved = 0;
  const BOOL bGoOn = MovePagingFileToLargestRun(pRuns, &llMoved);
  GlobalUnlock(VolData.hVolumeBitmap);
  GlobalFree(hRuns);
  if (!bGoOn) return FALSE;
  cProgress[0] = 0;
  ShowMovedCount(MSG_MOVED_DURING_PAGING_FILE_MINIMIZATION, llMoved);
  return TRUE;
}
