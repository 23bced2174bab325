// The progress line and its prefix, global and stage-local, and the
// closing line of a stage.
#include "ProgressDisplay.h"

#include <algorithm>

namespace {

// The carriage return puts each percentage over the one before on the same line, and %2d pads it
// to two characters.
constexpr WCHAR cPro[] = u"\r[%2d%%] ";
constexpr size_t kClosingLineText = 75;

// A percentage shown on the progress line never reads 0 or 100.
LONGLONG GlobalPercentage() {
  // A maximum of 0 or less reads as 100 and so shows 99. Current 3 of 400 gives 0, which shows as
  // 1.
  const LONGLONG llPercentage = llProgressMaximum > 0 ? llProgressCurrent * 100 / llProgressMaximum : 100;
  if (llPercentage < 0) return 0;
  if (llPercentage == 0) return 1;
  return std::min<LONGLONG>(llPercentage, 99);
}

LONGLONG StagePercentage(const STAGE_PROGRESS* pStage) {
  // Adds 1 so a stage with no files read yet shows 1%; the divisor is at least 1. Ten files read
  // of 200 give 5 + 1 = 6.
  const LONGLONG llPercentage = pStage->llCurStage * 100 / std::max<LONGLONG>(pStage->llTotalStage, 1) + 1;
  return std::clamp<LONGLONG>(llPercentage, 0, 99);
}

void ShowPercentage(LONGLONG llPercentage) {
  WCHAR cLine[kProgressText];
  swprintf(cLine, cPro, llPercentage);
  ShowProgress(cLine);
}

}  // namespace

BOOL InitializeProgress(LONGLONG llMax, LONGLONG llMinMax) {
  llProgressMaximum = std::max(llMax, llMinMax);
  llProgressFivePercent = llProgressMaximum / 20;
  // A maximum of 1000 gives a step of 50, raised to 51. The floor of 1 keeps the modulo in
  // UpdateProgress from dividing by zero.
  if (llProgressFivePercent >= 20) ++llProgressFivePercent;
  if (llProgressFivePercent <= 0) llProgressFivePercent = 1;
  llProgressPercentage = 0;
  llProgressCurrent = 0;
  cProgress[0] = 0;
  return TRUE;
}

BOOL UpdateProgress() {
  // The percentage is worked out and shown only on each multiple of the step.
  if (++llProgressCurrent % llProgressFivePercent != 0) return TRUE;
  llProgressPercentage = GlobalPercentage();
  ShowPercentage(llProgressPercentage);
  return TRUE;
}

void ForceProgress() {
  llProgressPercentage = GlobalPercentage();
  swprintf(cProgress, cPro, llProgressPercentage);
}

void InitializeStageProgress(STAGE_PROGRESS* pStage, LONGLONG llTotalStage) {
  pStage->llTotalStage = llTotalStage;
  pStage->llCurStage = 0;
  // At least 1, so the modulo in UpdateStageProgress never divides by zero.
  pStage->llFivePercent = std::max<LONGLONG>(llTotalStage / 20, 1);
  pStage->llProgress = 0;
}

void UpdateStageProgress(STAGE_PROGRESS* pStage) {
  if (++pStage->llCurStage % pStage->llFivePercent != 0) return;
  pStage->llProgress = StagePercentage(pStage);
  ShowPercentage(pStage->llProgress);
}

void SetStageProgressPrefix(STAGE_PROGRESS* pStage) {
  pStage->llProgress = StagePercentage(pStage);
  swprintf(cProgress, cPro, pStage->llProgress);
}

void ShowStageClosingLine(LPCWSTR pFormat, LONGLONG llCount, BOOL bLastLine) {
  // The padded line cut to its length is the counter line cut, or filled with blanks up to it.
  WCHAR cLine[kClosingLineText + 3];
  // Writes at most 76 characters.
  _snwprintf(cLine, kClosingLineText + 1, pFormat, llCount);
  const size_t length = wcslen(cLine);
  // Fills with characters of cPad up to 75, so the closing line covers what the progress line
  // held. The buffer's three extra places take the two newlines and the terminator.
  wcsncpy(cLine + length, cPad, kClosingLineText - length);
  cLine[kClosingLineText] = 0;
  wcscat(cLine, bLastLine ? u"\n\n" : u"\n");
  ShowMessage(cLine);
}
