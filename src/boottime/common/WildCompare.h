// Matching a path against an exclusion pattern with the wildcards '*' and '?'.
#pragma once

#include "Native.h"

// '*' matches any run of characters, '?' exactly one; bCase 0 compares
// without regard to case.
BOOL lStrWildCmp(LPCWSTR pName, LPCWSTR pPattern, BOOL bCase);
BOOL isdecimaldigit(WCHAR c);
