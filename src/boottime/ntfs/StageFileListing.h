// The listing a stage shows of a file it is about to move, at log level 4
// and above: its name and figures, its extents (the first only below level
// 6) and the free run found for it.
#pragma once

#include "ProgramGlobals.h"

// The current file (VolData's slot, its path in cFileName) and the start of
// the free run it goes to.
void ShowFileListing(LONGLONG llFoundLcn);
