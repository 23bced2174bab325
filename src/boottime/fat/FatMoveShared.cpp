// The move engine's lists kept between moves, and the shortening of an
// extent list to a cluster count.
#include "FatMoveShared.h"

#include <initializer_list>

#include "FatMove.h"

// Both lists start with no block and a capacity of 0, so the first GrowMoveList call allocates.
FAT_MOVE_LIST SavedSourceList;
FAT_MOVE_LIST WorkingDestinationList;

BOOL GrowMoveList(FAT_MOVE_LIST* pList, LONGLONG llRecords) {
  // A request that fits the current capacity returns TRUE without allocating.
  if (llRecords <= pList->llCapacity) return TRUE;
  if (!AllocateMemory(static_cast<DWORD>(llRecords * static_cast<LONGLONG>(sizeof(EXTENT_LIST))), &pList->hList,
                      &pList->pList)) {
    REPORT_EF();
    return FALSE;
  }
  pList->llCapacity = llRecords;
  return TRUE;
}

// Records of 5, 3 and 4 clusters cut to 6: the running total reaches 8 at the second record, which
// becomes 1 cluster, and 2 is returned.
LONGLONG ShortenExtents(EXTENT_LIST* pExtents, LONGLONG llRecords, LONGLONG llClusters) {
  if (llClusters <= 0) return 0;
  LONGLONG llTotal = 0;
  for (LONGLONG i = 0; i < llRecords; ++i) {
    if (llTotal + pExtents[i].ClusterCount >= llClusters) {
      pExtents[i].ClusterCount = llClusters - llTotal;
      return i + 1;
    }
    llTotal += pExtents[i].ClusterCount;
  }
  return 0;
}

// Resets both lists to empty, so the next move allocates again.
void ReleaseMoveLists() {
  for (FAT_MOVE_LIST* pList : {&SavedSourceList, &WorkingDestinationList}) {
    if (pList->hList != nullptr) GlobalFree(pList->hList);
    *pList = FAT_MOVE_LIST{};
  }
}

bool IsDotName(const WCHAR* Name) { return _wcsicmp(Name, u".") == 0; }
