// The file passes: band passes that pull files from the volume's end toward
// its start, a gap pass that closes the holes in front of files, and a pass
// that only makes fragmented files contiguous.
#include "FatMessages.h"
#include "FatRunOptions.h"
#include "OffFatStages.h"
#include "StringTable.h"

namespace {

constexpr LONGLONG kBands = 8;
constexpr LONG kGapCycles = 9;

bool IsCandidateFile() { return !VolData.bDirectory && LegalToMove(); }

// The search of the band and gap passes: anywhere for a fragmented file, only
// below itself for a contiguous one. *pFound when a run fits.
BOOL SearchNearerStart(BOOL* pFound) {
  const LONGLONG llEnd = VolData.bFragmented ? VolData.TotalClusters : VolData.StartingLcn;
  if (!SearchFreeSpace(0, llEnd)) return FALSE;
  *pFound = VolData.FoundLen >= VolData.NumberOfClusters && VolData.FoundLcn <= llEnd;
  return TRUE;
}

Visit MoveNearerStart(LONGLONG* pMoved) {
  ListCandidate();
  BOOL bFound = FALSE;
  if (!SearchNearerStart(&bFound)) return Visit::kFailed;
  if (!bFound) return Visit::kGoOn;
  return MoveCurrentEntry(VolData.FoundLcn, VolData.NumberOfClusters, TRUE, pMoved) ? Visit::kGoOn : Visit::kFailed;
}

// Bands from the volume's end down to its start; a band whose walk moves
// nothing sends the pass to band 0, which is walked until nothing moves.
BOOL BandPass(ULONG title, LONGLONG llFiles) {
  ShowStageTitle(title);
  StageProgress progress(llFiles * kBands);
  const LONGLONG llBandClusters = VolData.TotalClusters / kBands;
  LONGLONG llMoved = 0;
  for (LONGLONG band = kBands - 1;;) {
    LONGLONG llMovedInWalk = 0;
    const BOOL bWalked = WalkVolume(WalkScope::kWholeTree, [&] {
      progress.Add(1);
      if (!IsCandidateFile() || VolData.StartingLcn < llBandClusters * band) return Visit::kGoOn;
      return MoveNearerStart(&llMovedInWalk);
    });
    if (!bWalked) return FALSE;
    llMoved += llMovedInWalk;
    if (band == 0 && llMovedInWalk == 0) break;
    if (llMovedInWalk == 0 && band > 1) {
      band = 0;
    } else if (band > 0) {
      --band;
    }
  }
  ShowMovedCount(MSG_MOVED_DURING_CONSOLIDATION, llMoved);
  return TRUE;
}

// The highest first LCN of a contiguous file.
BOOL HighestContiguousFile(LONGLONG* pHighest, StageProgress& progress) {
  *pHighest = 0;
  return WalkVolume(WalkScope::kWholeTree, [&] {
    progress.Add(1);
    if (!VolData.bDirectory && !VolData.bFragmented && VolData.StartingLcn > *pHighest) {
      *pHighest = VolData.StartingLcn;
    }
    return Visit::kGoOn;
  });
}

// Files that free space directly precedes move down into a run that fits,
// else to the first fitting run after the highest contiguous file.
BOOL GapPass(LONGLONG llFiles) {
  ShowStageTitle(MSG_STAGE_GAP_PASS);
  StageProgress progress(llFiles * kBands);
  LONGLONG llMoved = 0;
  for (LONG cycle = 0; cycle < kGapCycles; ++cycle) {
    LONGLONG llHighest = 0;
    if (!HighestContiguousFile(&llHighest, progress)) return FALSE;
    LONGLONG llMovedInCycle = 0;
    const BOOL bWalked = WalkVolume(WalkScope::kWholeTree, [&] {
      progress.Add(1);
      if (VolData.StartingLcn == 0 || IsClusterInUse(VolData.StartingLcn - 1)) return Visit::kGoOn;
      if (!IsCandidateFile() || VolData.StartingLcn > llHighest) return Visit::kGoOn;
      ListCandidate();
      BOOL bFound = FALSE;
      if (!SearchNearerStart(&bFound)) return Visit::kFailed;
      LONGLONG llLcn = VolData.FoundLcn;
      if (!bFound && !ScanFreeRuns(llHighest + 1, VolData.NumberOfClusters, &llLcn)) return Visit::kFailed;
      if (llLcn == 0) return Visit::kGoOn;
      return MoveCurrentEntry(llLcn, VolData.NumberOfClusters, TRUE, &llMovedInCycle) ? Visit::kGoOn : Visit::kFailed;
    });
    if (!bWalked) return FALSE;
    llMoved += llMovedInCycle;
    if (llMovedInCycle == 0) break;
  }
  ShowMovedCount(MSG_MOVED_DURING_GAP_ADJUSTMENT, llMoved);
  return TRUE;
}

// Fragmented files into the first run that holds them whole.
BOOL ContiguousOnlyPass(LONGLONG llFiles) {
  ShowStageTitle(MSG_STAGE_CONTIGUOUS_ONLY_PASS);
  StageProgress progress(llFiles);
  LONGLONG llMoved = 0;
  const BOOL bWalked = WalkVolume(WalkScope::kWholeTree, [&] {
    progress.Add(1);
    if (!VolData.bFragmented || !IsCandidateFile()) return Visit::kGoOn;
    ListCandidate();
    if (!SearchFreeSpace(0, VolData.TotalClusters)) return Visit::kFailed;
    if (VolData.FoundLen < VolData.NumberOfClusters) return Visit::kGoOn;
    return MoveCurrentEntry(VolData.FoundLcn, VolData.NumberOfClusters, FALSE, &llMoved) ? Visit::kGoOn
                                                                                         : Visit::kFailed;
  });
  if (!bWalked) return FALSE;
  ShowMovedCount(MSG_MOVED_DURING_PASS, llMoved);
  return TRUE;
}

}  // namespace

BOOL ZudozezentFiles(LONGLONG llFilesFound) {
  enum class Pass { kBand, kLaterBand, kGap, kContiguousOnly };
  constexpr Pass kPasses[] = {Pass::kBand, Pass::kGap, Pass::kLaterBand, Pass::kContiguousOnly, Pass::kLaterBand};
  for (Pass pass : kPasses) {
    if (lFileOpt == 0) return TRUE;
    if (OperatorCancelled()) return FALSE;
    BOOL bDone = FALSE;
    switch (pass) {
      case Pass::kBand:
        bDone = BandPass(MSG_STAGE_BAND_PASS, llFilesFound);
        break;
      case Pass::kLaterBand:
        bDone = BandPass(MSG_STAGE_LATER_BAND_PASS, llFilesFound);
        break;
      case Pass::kGap:
        bDone = GapPass(llFilesFound);
        break;
      case Pass::kContiguousOnly:
        bDone = ContiguousOnlyPass(llFilesFound);
        break;
    }
    if (!bDone || !CheckPagingFilePlacement()) return FALSE;
  }
  return TRUE;
}
