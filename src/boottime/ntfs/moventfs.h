// The move engine: relocates the clusters of the current file (its data
// list, its attribute list, or one entry of its data list) to a free area by
// editing the volume directly. For each group of runs that one attribute
// record maps it reserves the destination in the volume bitmap, copies the
// clusters, rewrites the record's mapping pairs (the MFT's own record also
// in the mirror) and frees the source, in that order on disk, so that an
// interruption at any write leaves at worst clusters marked in use that
// nothing maps, or record 0 and its mirror copy mapping the same data at
// two places, both still in use.
#pragma once

#include "ntfssubs.h"

// The caller has loaded the current file with ManualGetExtentList and found
// a free area for it; each entry point checks every record it will rewrite
// before its first write and refuses a file whose records do not match.
BOOL NTFSMoveFile(LONGLONG llDestination);
BOOL NTFSMoveAttrib(LONGLONG llDestination);
// Moves the real run of the data list's entry llEntry alone.
BOOL NTFSMoveExtent(LONGLONG llDestination, LONGLONG llEntry);

// The in-memory volume bitmap: FALSE without a report when a bit of the
// range already has the value asked for (the bits before it stay changed).
BOOL MarkDestAllocated(LONGLONG llFirst, LONGLONG llCount);
BOOL MarkDestUnallocated(LONGLONG llFirst, LONGLONG llCount);
// Frees the places the entries were loaded from.
BOOL MarkFileUnallocated(const EXTENT_LIST* pList, LONGLONG llEntries, LONGLONG llFirst, LONGLONG llLast);
// Copies the entries' real runs back to back to the destination and gives
// them their new StartingLcn.
BOOL MoveFileClusters(LONGLONG llDestination, LONGLONG llFirst, LONGLONG llLast, EXTENT_LIST* pList);
// Rewrites the mapping pairs of the group's attribute record and writes the
// record; pFileRecord then holds the current file's record again.
BOOL UpdateAttribFRS(LONGLONG llNewLcn, LONGLONG llCount, LONGLONG llFirst, LONGLONG llLast, const EXTENT_LIST* pList,
                     LONGLONG llEntries);
// The attribute with this instance, TRUE only when it is also of this type.
BOOL FindAttributeByInstance(ULONG TypeCode, ULONG Instance, PVOID pFrs, PATTRIBUTE_RECORD_HEADER* ppAttribute,
                             ULONG uBytesPerFRS);
