// The pieces the FAT program's stages share: the walk over the whole tree
// with its abort checks, the free-space search, the move of the current
// entry, the stage's progress prefix, titles and closing lines, and the
// paging-file work the stage driver runs between stages.
#pragma once

#include "FastFat2.h"

// What a stage's visitor tells the walk after an entry.
enum class Visit {
  kGoOn,
  kFailed,  // reported; the stage driver returns 0
};

// TRUE when the operator pressed ESC and confirmed the end of the run; the
// cancellation is then shown.
BOOL OperatorCancelled();

// The stage number, raised before every title, and the title shown.
extern LONG lStage;
void ShowStageTitle(ULONG id);

// A closing line: spaces appended, cut at 75 characters, two line ends.
void ShowClosingLine(LPCWSTR pLine);
// The closing line of a catalogue text with a moved count.
void ShowMovedCount(ULONG id, LONGLONG llMoved);
void ShowLocatedFiles(LONGLONG llFiles);

// The progress prefix of the move lines: the stage's percentage, recomputed
// every twentieth of its total.
class StageProgress {
 public:
  explicit StageProgress(LONGLONG llTotal);
  void Add(LONGLONG llItems);

 private:
  LONGLONG llTotal_;
  LONGLONG llDone_ = 0;
  LONGLONG llNextShown_;
  LONGLONG llStep_;
};

// The first free run of VolData.NumberOfClusters clusters in [llFrom, llTo):
// VolData.FoundLcn / FoundLen, FoundLen 0 when there is none. FALSE on a
// failure, reported.
BOOL SearchFreeSpace(LONGLONG llFrom, LONGLONG llTo);
// The first free run at or after llFrom of at least llClusters, from a scan
// of the bitmap's runs; *pLcn 0 when there is none.
BOOL ScanFreeRuns(LONGLONG llFrom, LONGLONG llClusters, LONGLONG* pLcn);
BOOL IsClusterInUse(LONGLONG llLcn);
BOOL RebuildBitmap();

// At log level 4 and above: the candidate and its first extents.
void ListCandidate();

// Moves the current entry (llClusters, a whole tree for a directory) to
// llLcn when moves are allowed. *pMoved counts a completed move, after which
// the bitmap is rebuilt (bRebuild) or the destination marked in use. FALSE
// only when the run has to end (reported).
BOOL MoveCurrentEntry(LONGLONG llLcn, LONGLONG llClusters, BOOL bRebuild, LONGLONG* pMoved);
// The text after the last backslash of VolData.cFileName; FALSE (reported)
// when there is none.
BOOL CurrentEntryName(WCHAR (&cName)[kFileNameText]);

// The folder stages by lDirsOpt; F the clusters of every directory, the files
// found for the located-files line. FALSE when the run ends (cancelled or
// failed); *pSkipFiles when the file stages are not to run.
BOOL ConsolidateFolders(LONGLONG llFilesFound, LONGLONG llDirClusters, BOOL* pSkipFiles);
// The five file passes while lFileOpt holds, with the placement checks between.
BOOL ZudozezentFiles(LONGLONG llFilesFound);

// The paging file: 0 until the gathering walk met it, -1 after.
extern LONGLONG llPageFileMark;
// The gathering walk's recognition of the paging file.
void RecognizePagingFile();
// The placement check between stages, while it is due. FALSE when the run ends.
BOOL CheckPagingFilePlacement();
// lPageOpt 0 and the paging file's reason taken from the pending sets.
void WithdrawPagingFileWork();
BOOL PlaceVerifyPagingFile(LONG lStageNumber, LONGLONG* pllZone, LONG* plPageOpt);
BOOL MinimizePagingFile();

// How far a walk goes: the whole tree, or the root directory's own entries
// only. A stage that moves folder trees stops after the root: the walk's copy
// of the root still names the trees' old clusters, which it must not enter.
enum class WalkScope { kWholeTree, kRootEntries };

// One walk over the volume calling visit() for every entry with clusters,
// its extent list built. FALSE when the operator cancelled (told) or a step
// failed (reported).
inline constexpr LONG kAbortCheckSteps = 201;
template <typename Visitor>
BOOL WalkVolume(WalkScope scope, Visitor visit) {
  if (!GetFatBootSector()) {
    REPORT_EF();
    return FALSE;
  }
  for (LONG lStep = 1;; ++lStep) {
    if (lStep % kAbortCheckSteps == 0 && OperatorCancelled()) return FALSE;
    if (scope == WalkScope::kRootEntries && FatWalkPastRoot()) return TRUE;
    if (!NextFatFile()) {
      REPORT_EF();
      return FALSE;
    }
    if (VolData.cFileName[0] == 0) return TRUE;
    if (!GetExtentListManuallyFat()) {
      REPORT_EF();
      return FALSE;
    }
    if (VolData.NumberOfClusters == 0) continue;
    if (visit() == Visit::kFailed) return FALSE;
  }
}
