// Whether an extent list lies within a range of clusters.
#include "MftDefrag.h"

BOOL AllClustersInZone(const EXTENT_LIST* pExtentList, LONGLONG NumberOfExtents, LONGLONG LoBound, LONGLONG HiBound) {
  for (LONGLONG i = 0; i < NumberOfExtents; ++i) {
    const EXTENT_LIST& extent = pExtentList[i];
    if (extent.StartingLcn < 0) continue;
    if (extent.StartingLcn < LoBound || extent.StartingLcn + extent.ClusterCount - 1 > HiBound) return FALSE;
  }
  return TRUE;
}
