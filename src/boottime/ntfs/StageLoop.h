// What every stage loop of the stage driver does the same way: the walk over
// the file records (records that cannot be read, lie past the MFT's end or
// are extension records are passed over, and each file is loaded into the
// current-file slot of VolData), the abort poll every 500 records, the stage
// header under the next stage number, the test before a move and the lines
// that list a file before it moves.
#pragma once

#include "ProgramGlobals.h"

struct STAGE_WALK {
  LONGLONG llNext;         // the record number the walk reads next
  const BYTE* pMftBitmap;  // locked by the driver for the whole run
  LONGLONG* plKbdCheck;    // records read since the last abort poll, shared by every loop
  BOOL bAborted;           // the operator confirmed an abort; the walk has ended
};

void StartStageWalk(STAGE_WALK* pWalk, LONGLONG llFirst, const BYTE* pMftBitmap, LONGLONG* plKbdCheck);
// The next record in use with a reference count, in pFileRecord and named by
// VolData.FileRecordNumber; after the root directory (5) the walk goes on at
// record 12. FALSE at the MFT's end or after a confirmed abort.
BOOL NextStageRecord(STAGE_WALK* pWalk);
// The next record as above, loaded with ManualGetExtentList (files that do
// not load are passed over) and, at log level 4 and above, named.
BOOL NextStageFile(STAGE_WALK* pWalk);

// Counts one record read and asks the keyboard every 500. TRUE when the
// operator confirmed an abort, which is then told on the diagnostic output.
BOOL AbortAfterRecord(LONGLONG* plKbdCheck);
// The poll before a stage, asked at once.
BOOL AbortBeforeStage();
// The header (a catalogue format taking the stage number) under the next number.
void ShowStageHeader(ULONG ulHeader, LONG* plStageNumber);

// The current file's path at log level 4 and above; a placeholder when it cannot be built.
void NameFileForLog();
// A stage may move the current file: it is not excluded, the option allows
// moving that kind of object, and it has clusters.
BOOL MayMoveCurrentFile(BOOL bMoveOption);
// The lines that list the current file before it moves to llFoundLcn.
void ShowFileBeforeMove(LONGLONG llFoundLcn);
// With the move option set: the listing lines, then the whole file moved to
// llFoundLcn. TRUE when it moved; a failed move only skips the file.
BOOL MoveCurrentFile(LONGLONG llFoundLcn);
