// The directory and attribute stages of the stage driver: the directories
// (their index allocations) brought together in a target area and the
// other non-resident attributes of every file put right behind them. The
// directory option chooses the area: the first free run that holds them all
// (1), the front of the volume (2), before or behind the MFT zone (3), or
// from the end of the volume bitmap's first run on (4). Options 3 and 4
// first clear the area and keep it forbidden to the later stages.
#pragma once

#include "OffLineDefrag.h"
#include "ProgressDisplay.h"

// The directory area and the attribute area behind it (bounds inclusive).
struct DIRECTORY_AREA {
  LONGLONG LoDirBound;
  LONGLONG HiDirBound;
  LONGLONG LoAttBound;
  LONGLONG HiAttBound;
};

// The directory options.
inline constexpr LONG kFirstFreeRunOption = 1;
inline constexpr LONG kFrontOfVolumeOption = 2;
inline constexpr LONG kMftZoneOption = 3;
inline constexpr LONG kBehindBitmapStartOption = 4;

inline constexpr LONGLONG kDirectoryZone = 1;
inline constexpr LONGLONG kAttributeZone = 2;

enum class DirectoryOutcome {
  kDone,     // the stages ran; the driver goes on with the paging file and the file stages
  kSkipped,  // no usable target: the driver goes on with the paging file's fragments
  kEnded,    // an error was reported or an abort confirmed: the driver ends
};

// The stages the directory option asks for, in order, each under its own number.
DirectoryOutcome RunDirectoryStages(DEFRAG_RUN* pRun);

// The metadata stage that opens the run. Options 3 and 4 set their areas
// after the gathering pass; the stage works with them already in place,
// forecast from the counts the gathering pass will make and taken away again
// afterwards, so that it fills the attribute area and leaves the directory
// area free. FALSE when the driver has to end.
BOOL MinimizeMetadataBeforeDirectoryStages(DEFRAG_RUN* pRun);

// The area of the option and the forbidden zones 1 and 2 that hold it.
DirectoryOutcome SetDirectoryTargets(const DEFRAG_RUN* pRun, LONG lOption, DIRECTORY_AREA* pArea);
// The three lines that say what the stages need and where it goes.
void ShowDirectoryTargets(const DEFRAG_RUN* pRun, const DIRECTORY_AREA& area);

// Options 1 and 2: every directory and attribute list to the first free run
// that holds it, counting from cluster 0. FALSE when the driver has to end.
BOOL ConsolidateTowardFront(DEFRAG_RUN* pRun, LONG lOption);
// Options 3 and 4: whatever touches an honoured zone moved out of it.
BOOL ClearDirectoryArea(DEFRAG_RUN* pRun);
// Options 3 and 4: directories into zone 1, attributes into zone 2.
BOOL ConsolidateIntoArea(DEFRAG_RUN* pRun, const DIRECTORY_AREA& area);

// What the directory stages share: the walk over record 5 and records 12
// upwards, and the moves of the current file's attributes and of the MFT's.
inline constexpr LONGLONG kRootRecord = 5;
// The first free run from llLow on that holds n clusters outside the
// honoured zones; -1 when there is none.
LONGLONG FindDirectoryRun(LONGLONG n, LONGLONG llLow);
// The current file's non-resident attributes to the first run from llLow on
// that holds them, counted in *pllMoved. FALSE when the move failed, which
// ends the driver (it is reported).
BOOL MoveAttributesFrom(LONGLONG llLow, LONGLONG* pllMoved);
// The MFT's record as the current file. FALSE when it cannot be read or
// loaded, which ends the driver (it is reported).
BOOL LoadMftRecord(const DEFRAG_RUN* pRun);
// The MFT's own attributes (its record loaded) as above, its extent list then
// saved and its mirror synchronized. FALSE when the driver has to end.
BOOL MoveMftAttributesFrom(LONGLONG llLow, LONGLONG* pllMoved);
