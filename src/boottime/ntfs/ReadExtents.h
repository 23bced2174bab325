// Reading the clusters of an extent list back to back into one buffer.
#pragma once

#include "VolData.h"

// Clusters of the list's entries, holes included; FALSE when an entry has a
// negative length.
BOOL SumExtentClusters(const EXTENT_LIST* pList, LONGLONG llEntries, LONGLONG* pClusters);
// Reads the entries in order; a hole reads as zeros. The buffer needs room
// for every cluster and one sector more.
BOOL ReadExtents(const EXTENT_LIST* pList, LONGLONG llEntries, BYTE* pBuffer);
