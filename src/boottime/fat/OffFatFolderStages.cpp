// The folder stages: each folder in the root moves as a whole tree into a
// target area chosen by the folder option (contiguous free space, toward
// LCN 0, the front or the middle of the volume); for the front and the
// middle the area is cleared of files and folders first.
#include "FatMessages.h"
#include "FatMove.h"
#include "FatRunOptions.h"
#include "OffFatStages.h"
#include "StringTable.h"

namespace {

constexpr LONG kDirsFreeSpace = 1;
constexpr LONG kDirsTowardZero = 2;
constexpr LONG kDirsFront = 3;
constexpr LONG kDirsMiddle = 4;
constexpr LONG kPagePlace = 3;

struct TargetArea {
  LONGLONG llFirst = 0;
  LONGLONG llLast = 0;
};

LONGLONG Backslashes(LPCWSTR pPath) {
  LONGLONG count = 0;
  for (; *pPath != 0; ++pPath) count += *pPath == u'\\' ? 1 : 0;
  return count;
}

bool IsTopLevelFolder() { return VolData.bDirectory && Backslashes(VolData.cFileName) == 1 && LegalToMove(); }

// The window a tree is searched in, from its current first LCN.
using TreeWindow = void (*)(const TargetArea& target, LONGLONG llFirstLcn, LONGLONG* pFrom, LONGLONG* pTo);

// Every top-level folder tree moved to the first run of its size in its
// window. pProgress (when given) counts the trees' clusters.
BOOL MoveFolderTrees(const TargetArea& target, TreeWindow window, StageProgress* pProgress, LONGLONG* pMoved) {
  return WalkVolume(WalkScope::kRootEntries, [&] {
    if (!IsTopLevelFolder()) return Visit::kGoOn;
    static WCHAR cName[kFileNameText];
    if (!CurrentEntryName(cName)) return Visit::kFailed;
    const LONGLONG llFirstLcn = VolData.StartingLcn;
    const LONGLONG llTree = GetFatDirSizeWithChildren(cName, llParentChain);
    if (llTree == 0) return Visit::kGoOn;
    if (pProgress != nullptr) pProgress->Add(llTree);
    VolData.NumberOfClusters = llTree;
    ListCandidate();
    LONGLONG llFrom = 0;
    LONGLONG llTo = 0;
    window(target, llFirstLcn, &llFrom, &llTo);
    if (!SearchFreeSpace(llFrom, llTo)) return Visit::kFailed;
    if (VolData.FoundLen < llTree) return Visit::kGoOn;
    return MoveCurrentEntry(VolData.FoundLcn, llTree, TRUE, pMoved) ? Visit::kGoOn : Visit::kFailed;
  });
}

void FromTargetStart(const TargetArea& target, LONGLONG, LONGLONG* pFrom, LONGLONG* pTo) {
  *pFrom = target.llFirst;
  *pTo = VolData.TotalClusters;
}

void BelowItself(const TargetArea&, LONGLONG llFirstLcn, LONGLONG* pFrom, LONGLONG* pTo) {
  *pFrom = 0;
  *pTo = llFirstLcn;
}

// Out of the target area: after it, or before it when it reaches the volume's end.
void OutsideTarget(const TargetArea& target, LONGLONG, LONGLONG* pFrom, LONGLONG* pTo) {
  if (target.llLast >= VolData.TotalClusters) {
    *pFrom = 0;
    *pTo = target.llFirst;
  } else {
    *pFrom = target.llLast;
    *pTo = VolData.TotalClusters;
  }
}

void ShowNeedAndTarget(LONGLONG llFiles, LONGLONG llNeed, const TargetArea& target) {
  ShowLocatedFiles(llFiles);
  swprintf(cOutline, GetString(MSG_FOLDER_NEED), llNeed);
  ShowMessage(cOutline);
  if (bVerbose) {
    swprintf(cOutline, GetString(MSG_TARGET_AREA), target.llFirst, target.llLast);
    ShowMessage(cOutline);
  } else {
    ShowMessage(u"\n");
  }
}

BOOL CheckAbortAndPlacement() {
  if (OperatorCancelled()) return FALSE;
  return CheckPagingFilePlacement();
}

BOOL ConsolidateTrees(const TargetArea& target, TreeWindow window, LONGLONG llNeed) {
  ShowStageTitle(MSG_STAGE_FOLDER_CONSOLIDATION);
  StageProgress progress(llNeed);
  LONGLONG llMoved = 0;
  if (!MoveFolderTrees(target, window, &progress, &llMoved)) return FALSE;
  ShowMovedCount(MSG_MOVED_FOLDER_TREES_TO_TARGET, llMoved);
  return TRUE;
}

// Modes 1 and 2: trees into a free run large enough for all, or each as
// near LCN 0 as it fits.
BOOL ConsolidateIntoFreeSpace(LONGLONG llFiles, LONGLONG llDirClusters, BOOL* pNoRoom) {
  const LONGLONG llNeed = llDirClusters + llDirClusters / 10;
  TargetArea target{0, VolData.TotalClusters};
  if (lDirsOpt == kDirsFreeSpace) {
    VolData.NumberOfClusters = llNeed;
    if (!SearchFreeSpace(0, VolData.TotalClusters)) return FALSE;
    if (VolData.FoundLen == 0 || VolData.FoundLen < llNeed) {
      ShowMessage(GetString(MSG_NO_ROOM_FOR_FOLDERS));
      *pNoRoom = TRUE;
      return TRUE;
    }
    target = TargetArea{VolData.FoundLcn, VolData.FoundLcn + llNeed};
  }
  ShowNeedAndTarget(llFiles, llNeed, target);
  if (!CheckAbortAndPlacement()) return FALSE;
  if (lDirsOpt == 0) return TRUE;
  return ConsolidateTrees(target, lDirsOpt == kDirsFreeSpace ? FromTargetStart : BelowItself, llNeed);
}

// Files whose first cluster lies in the target area move out after it.
BOOL ClearTargetOfFiles(const TargetArea& target) {
  ShowStageTitle(MSG_STAGE_CLEARING_TARGET);
  LONGLONG llMoved = 0;
  const BOOL bWalked = WalkVolume(WalkScope::kWholeTree, [&] {
    if (VolData.bDirectory || VolData.StartingLcn < target.llFirst || VolData.StartingLcn > target.llLast ||
        !LegalToMove()) {
      return Visit::kGoOn;
    }
    ListCandidate();
    if (!SearchFreeSpace(target.llLast, VolData.TotalClusters)) return Visit::kFailed;
    if (VolData.FoundLen < VolData.NumberOfClusters) return Visit::kGoOn;
    return MoveCurrentEntry(VolData.FoundLcn, VolData.NumberOfClusters, TRUE, &llMoved) ? Visit::kGoOn : Visit::kFailed;
  });
  if (!bWalked) return FALSE;
  ShowMovedCount(MSG_MOVED_FROM_TARGET, llMoved);
  return TRUE;
}

// Modes 3 and 4: the area at the front or in the middle is cleared, the
// trees go out of the way, then into it.
BOOL ConsolidateIntoArea(LONGLONG llFiles, LONGLONG llDirClusters) {
  const LONGLONG llNeed = llDirClusters + llDirClusters / 10;
  const LONGLONG llStart = lDirsOpt == kDirsFront ? 0 : VolData.TotalClusters / 2;
  const TargetArea target{llStart, llStart + llNeed};
  ShowNeedAndTarget(llFiles, llDirClusters, target);
  if (!CheckAbortAndPlacement()) return FALSE;
  if (lDirsOpt == 0) return TRUE;
  if (!ClearTargetOfFiles(target)) return FALSE;
  LONGLONG llOut = 0;
  if (!MoveFolderTrees(target, OutsideTarget, nullptr, &llOut)) return FALSE;
  ShowMovedCount(MSG_MOVED_FOLDERS_TO_FREE_SPACE, llOut);
  if (OperatorCancelled()) return FALSE;
  return ConsolidateTrees(target, FromTargetStart, llNeed);
}

}  // namespace

BOOL ConsolidateFolders(LONGLONG llFilesFound, LONGLONG llDirClusters, BOOL* pSkipFiles) {
  *pSkipFiles = FALSE;
  if (lDirsOpt == 0) return TRUE;
  BOOL bDone = FALSE;
  switch (lDirsOpt) {
    case kDirsFreeSpace:
    case kDirsTowardZero:
      bDone = ConsolidateIntoFreeSpace(llFilesFound, llDirClusters, pSkipFiles);
      break;
    case kDirsFront:
    case kDirsMiddle:
      bDone = ConsolidateIntoArea(llFilesFound, llDirClusters);
      break;
    default:
      ShowMessage(u"Bad Algorithm Selection.  Quitting now.\n");
      *pSkipFiles = TRUE;
      return TRUE;
  }
  if (!bDone) return FALSE;
  if (*pSkipFiles) return TRUE;
  ShowLocatedFiles(llFilesFound);
  return CheckAbortAndPlacement();
}
