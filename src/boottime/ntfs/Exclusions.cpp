// Files that must stay where they are: the boot files, the operator's
// exclusion patterns and the files recorded as excluded while the volume
// is walked.
#include "RunOptions.h"

namespace {

constexpr LONGLONG kExcludedFrnsStep = 200;

// Makes room for one more number; the list stays as it was when it cannot grow.
BOOL GrowExcludedFrns() {
  LONGLONG llNewMax = llMaxFrns + kExcludedFrnsStep;
  HANDLE hList = hExcludedFrns;
  LONGLONG* pList = pExcludedFrns;
  if (!AllocateMemory(static_cast<DWORD>(llNewMax * sizeof(LONGLONG)), &hList, &pList)) {
    REPORT_EF();
    return FALSE;
  }
  hExcludedFrns = hList;
  pExcludedFrns = pList;
  llMaxFrns = llNewMax;
  return TRUE;
}

bool MatchesBuiltIn() {
  for (size_t i = 0; i < BuiltInExcludesInForce(); ++i) {
    if (lStrWildCmp(VolData.cFileName, BuiltInExcludes[i], FALSE)) return true;
  }
  return false;
}

bool MatchesUserPattern() {
  for (LONG i = 0; i < lExcludes; ++i) {
    if (lStrWildCmp(VolData.cFileName, pExcludes[i], FALSE)) return true;
  }
  return false;
}

}  // namespace

BOOL CheckExcluded(BOOL bForce) {
  if (llUsedFrns == llMaxFrns && !GrowExcludedFrns()) return FALSE;
  if (!bForce) {
    if (MatchesBuiltIn()) {
      if (lLogLevel > 3) {
        swprintf(cOutline, u"\nExcluding %s\n", VolData.cFileName);
        ShowDiag(cOutline);
      }
    } else if (bExcludes && MatchesUserPattern()) {
      if (lLogLevel > 3) {
        swprintf(cOutline, u"\nExcluding %s\n", VolData.cFileName);
        ShowMessage(cOutline);
      }
    } else {
      return TRUE;
    }
  }
  pExcludedFrns[llUsedFrns++] = VolData.FileRecordNumber;
  return TRUE;
}

BOOL LegalToMove() {
  for (LONGLONG i = 0; i < llUsedFrns; ++i) {
    if (pExcludedFrns[i] == VolData.FileRecordNumber) return FALSE;
  }
  return TRUE;
}
