// The volume bitmap file kept in step with the program's own copy of the
// volume bitmap: the bitmap-file clusters a move changed are listed as it
// marks bits, and only those clusters are written back, sorted and joined
// into transfers of up to 64 KiB. Past 1,024 listed clusters the whole file
// is written. The file can also be read back into memory. The clusters that
// damaged runs claim are in use in memory only (DamagedRecords.h).
#pragma once

#include "ProgramGlobals.h"

// Distinct bitmap-file clusters the list holds before it switches to the
// whole bitmap (a count of -1).
inline constexpr LONGLONG kMostModBitMapClusters = 1024;

void InitModifiedBitMap();
// Lists cluster llVcn of the volume bitmap file as changed.
void RecordBitMapVCN(LONGLONG llVcn);
void SortModBitMapClusters();
// Writes the listed clusters (or the whole file) from memory and empties the list.
BOOL WriteVolumeBitmap();
// Replaces the in-memory bitmap by the file's content; bits past the volume's
// end and of the claimed clusters read as in use.
BOOL DirectReadVolumeBitmap();
