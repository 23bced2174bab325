// Reading the clusters of an extent list back to back into one buffer, and
// the test that a list read from a record describes clusters of this volume.
#pragma once

#include "VolData.h"

// Whether every entry has clusters and every real one (not a hole, -1) lies
// wholly inside the volume. Runs come from records that may be damaged: no
// cluster number of a list is used before it passed this test.
BOOL RunsInsideVolume(const EXTENT_LIST* pList, LONGLONG llEntries);

// Clusters of the list's entries, holes included; FALSE when an entry has a
// negative length.
BOOL SumExtentClusters(const EXTENT_LIST* pList, LONGLONG llEntries, LONGLONG* pClusters);
// Reads the entries in order; a hole reads as zeros. The buffer needs room
// for every cluster and one sector more. FALSE, reading nothing, when the
// runs do not lie inside the volume.
BOOL ReadExtents(const EXTENT_LIST* pList, LONGLONG llEntries, BYTE* pBuffer);
