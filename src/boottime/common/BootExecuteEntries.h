// The session manager's list of boot-time programs (BootExecute): a
// program takes its own entries out of it once its work is done.
#pragma once

#include "Native.h"

// Rewrites BootExecute without the entries that begin, in any letter case,
// with pToken (upper case). Every failure is reported and answers FALSE.
BOOL RemoveBootExecuteEntries(LPCWSTR pToken);
