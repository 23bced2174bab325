// Files that must stay where they are: the boot files and the operator's
// exclusion patterns, matched against the current file's full path.
#include "FatRunOptions.h"

namespace {

constexpr LONG kRejectionTraceLevel = 6;

void TraceRejection(LPCWSTR pFormat, LPCWSTR pPattern) {
  if (lLogLevel < kRejectionTraceLevel) return;
  swprintf(cOutline, pFormat, VolData.cFileName, pPattern);
  ShowDiag(cOutline);
}

}  // namespace

BOOL LegalToMove() {
  for (size_t i = 0; i < BuiltInExcludesInForce(); ++i) {
    if (lStrWildCmp(VolData.cFileName, BuiltInExcludes[i], FALSE)) {
      TraceRejection(u"LegalToMove1:Rejecting file:%s:Pattern=%s\n", BuiltInExcludes[i]);
      return FALSE;
    }
  }
  if (!bExcludes) return TRUE;
  for (LONG i = 0; i < lExcludes; ++i) {
    if (lStrWildCmp(VolData.cFileName, pExcludes[i], FALSE)) {
      TraceRejection(u"LegalToMove3:Rejecting file:%s:Pattern=%s\n", pExcludes[i]);
      return FALSE;
    }
  }
  return TRUE;
}
