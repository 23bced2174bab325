/*
 * Checks extent lists against the volume size, totals their clusters, and reads their clusters
 * back to back into one buffer. ReadExtents runs RunsInsideVolume over the whole list before its
 * first read, so a list with any bad run reads nothing. A hole, StartingLcn -1, is zero-filled,
 * and the buffer pointer still advances by the hole's size.
 */
#include "ReadExtents.h"

#include <cstring>

#include "DasdRead.h"

BOOL SumExtentClusters(const EXTENT_LIST* pList, LONGLONG llEntries, LONGLONG* pClusters) {
  *pClusters = 0;
  for (LONGLONG i = 0; i < llEntries; ++i) {
    if (pList[i].ClusterCount < 0) return FALSE;
    *pClusters += pList[i].ClusterCount;
  }
  return TRUE;
}

BOOL RunsInsideVolume(const EXTENT_LIST* pList, LONGLONG llEntries) {
  for (LONGLONG i = 0; i < llEntries; ++i) {
    const EXTENT_LIST& extent = pList[i];
    if (extent.ClusterCount <= 0) return FALSE;
    if (extent.StartingLcn == -1) continue;
    // The bound is written as a subtraction so that start plus count cannot overflow. With 1000
    // clusters and a count of 10, a start of 990 passes and 991 fails.
    if (extent.StartingLcn < 0 || extent.StartingLcn > VolData.TotalClusters - extent.ClusterCount) return FALSE;
  }
  return TRUE;
}

BOOL ReadExtents(const EXTENT_LIST* pList, LONGLONG llEntries, BYTE* pBuffer) {
  if (!RunsInsideVolume(pList, llEntries)) return FALSE;
  for (LONGLONG i = 0; i < llEntries; ++i) {
    const EXTENT_LIST& extent = pList[i];
    const LONGLONG llBytes = extent.ClusterCount * VolData.BytesPerCluster;
    if (extent.StartingLcn < 0) {
      // A hole only needs to be negative here, because RunsInsideVolume has already refused every
      // other negative start.
      std::memset(pBuffer, 0, static_cast<size_t>(llBytes));
    } else if (!DasdReadClusters(VolData.hVolume, extent.StartingLcn, extent.ClusterCount, pBuffer,
                                 VolData.BytesPerSector, VolData.BytesPerCluster)) {
      return FALSE;
    }
    pBuffer += llBytes;
  }
  return TRUE;
}
