// The five passes of a full file run and what they share: which files a
// pass may move and the searches for a free run. Each pass returns the
// number of files it moved, or -1 when the driver has to end.
#pragma once

#include "OffLineDefrag.h"

inline constexpr LONGLONG kFirstUserRecord = 12;

// A file a pass may consider: not a directory, with clusters, not excluded,
// and with its data outside its file record.
BOOL IsPassCandidate();
// The first free run inside [llLow, llHigh) that holds the current file
// and avoids the honoured zones; a count of 0 when there is none.
void FindRunForFile(LONGLONG llLow, LONGLONG llHigh, LONGLONG* pllStart, LONGLONG* pllCount);
// The same over the whole volume; a fragmented file that finds nothing may
// also take the MFT zone.
void FindRunAnywhere(LONGLONG* pllStart, LONGLONG* pllCount);

// Passes 1, 3 and 5: files toward the front, zone by zone from the end.
LONGLONG ConsolidateIn16Zones(DEFRAG_RUN* pRun);
LONGLONG ConsolidateIn8Zones(DEFRAG_RUN* pRun);
// Pass 2: files with free space in front of them.
LONGLONG CloseGaps(DEFRAG_RUN* pRun);
// Pass 4: fragmented files into runs that hold them.
LONGLONG ZudozeToContiguousSpace(DEFRAG_RUN* pRun);
