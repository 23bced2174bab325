// After the MFT's own clusters moved: the program's list of the MFT's
// extents, through which every record is read and written, rebuilt from the
// MFT's record, and the mirror's copy of that record brought up to date.
#pragma once

#include "ProgramGlobals.h"

// Rebuilds pMftExtentList from record 0; the current file must be record 0.
BOOL SaveMFTExtentList();
// Copies record 0 (the current record in pFileRecord) into the MFT mirror.
BOOL SyncNTFSMirror();
// Writes the mirror's copy of record 0 back over record 0: the way back when
// record 0 was rewritten and the mirror could not follow.
BOOL RestoreMftRecordFromMirror();
