// The FAT program's stage driver: the volume's entries gathered, the
// folders consolidated, the file passes, the paging-file stages between and
// after them, and the summary of what moved.
#include "OffFatStages.h"

#include "FatMessages.h"
#include "FatRunOptions.h"
#include "Keyboard.h"
#include "StringTable.h"
#include "offfat.h"

namespace {

// With lPageOpt at this value, the paging file is minimized after the folder and file stages.
constexpr LONG kPageMinimize = 2;
// A located-files progress line is shown every 100 entries.
constexpr LONG kLocatedLineEvery = 100;
// Each summary label is dotted out to this column before its count.
constexpr size_t kSummaryDots = 65;
// There are six category bits: 32, 16 and 8 for size, 4 fragmented, 2 compressed, 1 file (clear
// means folder). For example, 13 is a large, fragmented, uncompressed file.
constexpr LONG kSummaryCategories = 64;

struct Gathered {
  LONGLONG llFiles = 0;
  LONGLONG llDirectories = 0;
  LONGLONG llDirClusters = 0;
};

BOOL StartStages() {
  if (bKybd) {
    const NTSTATUS status = StartWatchKeyboard();
    // A negative NTSTATUS is a failure, and the keyboard is drained before the run ends.
    if (status < 0) {
      ShowMessage(u"Error opening keyboard, aborting.\n");
      swprintf(cOutline, u"StartWatchKeyboard, status=0x%x.\n", status);
      ShowDiag(cOutline);
      DrainKeyboard();
      return FALSE;
    }
  }
  lStage = 0;
  llPageFileMark = 0;
  VolData.PageFileTargetStartLcn = -1;
  VolData.PageFileTargetEndLcn = -1;
  if (!GetFatBootSector()) {
    REPORT_EF();
    return FALSE;
  }
  if (OperatorCancelled()) return FALSE;
  // Paging-file work is withdrawn here when it was asked for but bPageFileFound is not set.
  if (lPageOpt != 0 && !bPageFileFound) WithdrawPagingFileWork();
  return RebuildBitmap();
}

BOOL Gather(Gathered& g) {
  ShowStageTitle(MSG_STAGE_GATHERING);
  return WalkVolume(WalkScope::kWholeTree, [&g] {
    // The entry is counted before the check, so the first line appears at the 100th entry.
    if (++g.llFiles % kLocatedLineEvery == 0) {
      swprintf(cOutline, GetString(MSG_LOCATED_FILES), g.llFiles);
      ShowProgress(cOutline);
    }
    RecognizePagingFile();
    if (VolData.bDirectory) {
      ++g.llDirectories;
      g.llDirClusters += VolData.NumberOfClusters;
    }
    // The visitor itself never fails; Gather fails only when the walk fails or is cancelled.
    return Visit::kGoOn;
  });
}

// One line a move category that has moved something.
void ShowSummary() {
  if (bKybd) DrainKeyboard();
  for (LONG category = 0; category < kSummaryCategories; ++category) {
    if (glFileStats[category] == 0) continue;
    cOutline[0] = 0;
    // Size bits are tested from the highest down, so a category gets at most one size label, and
    // none below 8.
    if (category & 32) {
      wcscat(cOutline, GetString(MSG_SUMMARY_EXTREMELY_HUGE));
    } else if (category & 16) {
      wcscat(cOutline, GetString(MSG_SUMMARY_HUGE));
    } else if (category & 8) {
      wcscat(cOutline, GetString(MSG_SUMMARY_LARGE));
    }
    wcscat(cOutline, GetString((category & 4) ? MSG_SUMMARY_FRAGMENTED : MSG_SUMMARY_CONTIGUOUS));
    wcscat(cOutline, GetString((category & 2) ? MSG_SUMMARY_COMPRESSED : MSG_SUMMARY_UNCOMPRESSED));
    wcscat(cOutline, GetString((category & 1) ? MSG_SUMMARY_FILES : MSG_SUMMARY_FOLDERS));
    wcscat(cOutline, GetString(MSG_SUMMARY_MOVED));
    size_t length = wcslen(cOutline);
    while (length < kSummaryDots) cOutline[length++] = u'.';
    cOutline[length] = 0;
    WCHAR cCount[32];
    swprintf(cCount, u" %8ld\n", glFileStats[category]);
    wcscat(cOutline, cCount);
    ShowDiag(cOutline);
  }
  ShowMessage(GetString(MSG_PROCESSING_COMPLETED));
}

}  // namespace

BOOL OffLineDefrag() {
  if (!StartStages()) return FALSE;
  Gathered g;
  if (!Gather(g)) return FALSE;
  // With no files, the folder and file stages are skipped, but the paging-file minimization and
  // the summary still run.
  if (g.llFiles == 0) {
    ShowMessage(GetString(MSG_NO_FILES_FOUND));
  } else {
    BOOL bSkipFiles = FALSE;
    if (!ConsolidateFolders(g.llFiles, g.llDirClusters, &bSkipFiles)) return FALSE;
    if (!bSkipFiles && !ZudozezentFiles(g.llFiles)) return FALSE;
  }
  if (lPageOpt == kPageMinimize && !MinimizePagingFile()) return FALSE;
  // The summary is reached only when every stage before it returned TRUE.
  ShowSummary();
  return TRUE;
}
