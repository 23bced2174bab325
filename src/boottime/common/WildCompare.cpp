// Matching a path against a pattern with the wildcards '*' and '?'. A star
// takes the first place where the text after it fits; the matcher never
// goes back to try a later one.
#include "WildCompare.h"

namespace {

bool IsWildcard(WCHAR c) { return c == u'*' || c == u'?'; }

WCHAR Fold(WCHAR c, BOOL bCase) { return bCase ? c : RtlUpcaseUnicodeChar(c); }

// The n characters at pName equal those at pRun.
bool RunEquals(LPCWSTR pName, LPCWSTR pRun, size_t n, BOOL bCase) {
  for (size_t i = 0; i < n; ++i) {
    if (Fold(pName[i], bCase) != Fold(pRun[i], bCase)) return false;
  }
  return true;
}

}  // namespace

BOOL isdecimaldigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

BOOL lStrWildCmp(LPCWSTR pName, LPCWSTR pPattern, BOOL bCase) {
  if (pName == nullptr || pPattern == nullptr || pName[0] == 0 || pPattern[0] == 0) return FALSE;
  const size_t nameLength = wcslen(pName);
  if (wcschr(pPattern, u'*') == nullptr && wcschr(pPattern, u'?') == nullptr) {
    return wcslen(pPattern) == nameLength && RunEquals(pName, pPattern, nameLength, bCase);
  }
  size_t p = 0;
  size_t s = 0;
  bool bStar = false;
  for (;;) {
    if (pPattern[p] == 0) return pName[s] == 0 || bStar;
    if (pPattern[p] == u'*') {
      bStar = true;
      ++p;
      continue;
    }
    if (pPattern[p] == u'?') {
      if (pName[s] == 0) return FALSE;
      ++p;
      ++s;
      bStar = false;
      continue;
    }
    size_t n = 0;
    while (pPattern[p + n] != 0 && !IsWildcard(pPattern[p + n])) ++n;
    if (bStar && pPattern[p + n] == 0) {
      // The rest of the pattern is literal: it has to end the name.
      if (nameLength - s < n) return FALSE;
      s = nameLength - n;
      bStar = false;
    }
    if (!bStar) {
      if (nameLength - s < n || !RunEquals(pName + s, pPattern + p, n, bCase)) return FALSE;
    } else {
      while (s + n <= nameLength && !RunEquals(pName + s, pPattern + p, n, bCase)) ++s;
      if (s + n > nameLength) return FALSE;
      bStar = false;
    }
    p += n;
    s += n;
  }
}
