// What the stages show while they run and when they end: the progress line
// (a carriage return, "[NN%] ", what is being done), the prefix the move
// engine puts before its lines, the closing line of a stage, the report of
// the last files on the disk and the summary of what was moved.
#pragma once

#include "ProgramGlobals.h"

// The global progress of the gathering pass and the first consolidation
// pass: 100% is the larger of the two maxima. Both always TRUE.
BOOL InitializeProgress(LONGLONG llMax, LONGLONG llMinMax);
// One step; every "five percent" of steps the percentage is shown.
BOOL UpdateProgress();
// The current percentage into cProgress, nothing shown.
void ForceProgress();

// The stage-local progress of the directory stages and the later file passes.
struct STAGE_PROGRESS {
  LONGLONG llTotalStage;   // files the stage expects to read
  LONGLONG llCurStage;     // files read
  LONGLONG llFivePercent;  // files between two displays
  LONGLONG llProgress;     // the last percentage computed
};
void InitializeStageProgress(STAGE_PROGRESS* pStage, LONGLONG llTotalStage);
// One file read; every "five percent" of files the percentage is shown.
void UpdateStageProgress(STAGE_PROGRESS* pStage);
// The stage's percentage into cProgress, before a move.
void SetStageProgressPrefix(STAGE_PROGRESS* pStage);

// The counter line that ends a stage (a format taking the count), blanked
// over what the progress line held, cut to 75 characters and ended with
// "\n", or "\n\n" for the stage's last line.
void ShowStageClosingLine(LPCWSTR pFormat, LONGLONG llCount, BOOL bLastLine);

// The last-files report stage: its header under the next stage number, a
// walk over every file record that keeps the 50 files with the highest
// first clusters (FilesOnDisk counted again), and the report of them. The
// driver polls for an abort before it. Records that cannot be read or
// loaded are passed over.
void GatherLastFiles(LONG* plStageNumber, LONGLONG* pFilesOnDisk, const BYTE* pMftBitmap);
// Enters a file into plLast50 when it is among the 50 with the highest
// first clusters, kept in ascending order of first cluster.
void EnterLastFile(LONGLONG llStartingLcn, LPCWSTR pFileName);
void ShowLastFiles();

// One line for every category of glFileStats that counted a move, then
// the line that says the run is complete.
void ShowMoveSummary();
