// Records whose runs cannot be trusted, found in one walk over the MFT
// before the first stage writes: a run that leaves the volume, one that
// covers clusters the volume bitmap marks free, and both runs that cover
// the same clusters. The stages do not load a file whose lists come from
// such a record, so it never moves. The free-marked clusters those runs
// cover count as in use in the program's copy of the volume bitmap for the
// whole run, so that nothing is placed on them, and keep their own bits on
// the volume whenever the copy is written back.
#pragma once

#include "ProgramGlobals.h"

// The walk, with the in-memory volume bitmap as the volume holds it; the
// bitmap is read afresh at its end. FALSE, with nothing to be written, when
// the walk cannot be made or a record every move writes through (the MFT,
// its mirror, the volume bitmap) is damaged.
BOOL FindDamagedRecords(const BYTE* pMftBitmap);
BOOL IsDamagedRecord(LONGLONG llRecord);
// Whether the current file's record or a record its lists came from is damaged.
BOOL CurrentFileDamaged();
// Marks the claimed clusters in use in the bits of the in-memory volume bitmap.
void ClaimDamagedClusters(BYTE* pBits);
// Clears the bits of the claimed clusters in a copy of the bitmap's bytes
// from byte llFirstByte on, which is about to be written to the volume.
void ReleaseDamagedClusters(BYTE* pBytes, LONGLONG llFirstByte, LONGLONG llBytes);
// Frees what the walk found.
void ReleaseDamagedRecords();
