// Free-space searches in the volume bitmap and the forbidden zones.
#include "FreeSpac.h"

#include "Messages.h"

namespace {

constexpr ULONG kAllInUse = 0xFFFFFFFFu;

// The scanner's argument messages: the FAT program always writes them, the
// NTFS program only above log level 5.
void ScanMessage(LPCWSTR text) {
#ifdef BOOT_FAT
  MessageFunction(text, -1, nullptr);
#else
  Message(text, -1, nullptr);
#endif
}

// The bitmap bits of VolData's bitmap block, or null when it cannot be locked.
ULONG* LockBitmapWords() {
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  return pBitmap == nullptr ? nullptr : reinterpret_cast<ULONG*>(pBitmap->Buffer);
}

}  // namespace

void FindFreeExtent(ULONG* pClusterBitmap, LONGLONG RangeEnd, LONGLONG* pLcn, LONGLONG* pStartingLcn,
                    LONGLONG* pClusterCount) {
  if (pStartingLcn != nullptr) *pStartingLcn = 0;
  if (pClusterCount != nullptr) *pClusterCount = 0;
  if (pClusterBitmap == nullptr || pLcn == nullptr || pStartingLcn == nullptr || pClusterCount == nullptr) {
    ScanMessage(u"FindFreeExtent called with NULL arg");
    return;
  }
  if (RangeEnd > VolData.TotalClusters) {
    ScanMessage(u"FindFreeExtent called with RangeEnd > TotalClusters");
    return;
  }
  if (*pLcn < 0) *pLcn = 0;  // there is nothing before cluster 0
  if (*pLcn >= RangeEnd) {
    ScanMessage(u"FindFreeExtent called with LCN > RangeEnd");
    return;
  }

  LONGLONG word = *pLcn / 32;
  int bit = static_cast<int>(*pLcn % 32);
  ULONG mask = 1u << bit;
  auto nextBit = [&] {
    ++*pLcn;
    if (++bit == 32) {
      bit = 0;
      mask = 1;
      ++word;
    } else {
      mask <<= 1;
    }
  };

  // The start: whole words in use are skipped. A free LCN 0 cannot be told
  // from "not found", so the scan passes over it.
  while (*pLcn < RangeEnd && *pStartingLcn == 0) {
    if (bit == 0 && pClusterBitmap[word] == kAllInUse) {
      *pLcn += 32;
      ++word;
      continue;
    }
    if ((pClusterBitmap[word] & mask) == 0) *pStartingLcn = *pLcn;
    nextBit();
  }
  if (*pStartingLcn == 0) return;

  // The end: whole free words are skipped, up to the first cluster in use.
  while (*pLcn < RangeEnd) {
    if (bit == 0 && pClusterBitmap[word] == 0) {
      *pLcn += 32;
      ++word;
      continue;
    }
    if ((pClusterBitmap[word] & mask) != 0) break;
    nextBit();
  }
  *pClusterCount = *pLcn - *pStartingLcn;
}

#ifdef BOOT_FAT

BOOL FindFreeSpace(ULONG Flags) {
  const LONGLONG RunLength = VolData.NumberOfClusters;
  ULONG* pWords = LockBitmapWords();
  if (pWords == nullptr) {
    REPORT_EH();
    return FALSE;
  }
  LONGLONG Lcn = VolData.DestStartLcn;
  LONGLONG RunStart = 0;
  LONGLONG RunCount = 0;
  bool bChosen = false;
  do {
    FindFreeExtent(pWords, VolData.DestEndLcn, &Lcn, &RunStart, &RunCount);
    bChosen = RunCount != 0 && (Flags & FIND_FIRST_FIT) != 0 && RunCount >= RunLength;
  } while (RunCount != 0 && !bChosen);
  if (bChosen) {
    VolData.FoundLcn = RunStart;
    VolData.FoundLen = RunCount;
  } else {
    VolData.FoundLen = 0;
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}

#else

namespace {

bool Honoured(const EXTENT_LIST& zone) { return zone.OriginalLcn != 0; }

// A zone covers StartingLcn to StartingLcn + ClusterCount - 1; one without
// clusters covers nothing.
bool CoversClusters(const EXTENT_LIST& zone) { return zone.ClusterCount > 0; }

// The extent hits the zone when its first or last cluster lies in it, or
// when it contains the zone's first cluster.
bool ExtentHitsZone(LONGLONG StartingLcn, LONGLONG ClusterCount, const EXTENT_LIST& zone) {
  if (ClusterCount <= 0 || !CoversClusters(zone)) return false;
  const LONGLONG first = StartingLcn;
  const LONGLONG last = StartingLcn + ClusterCount - 1;
  const LONGLONG zoneFirst = zone.StartingLcn;
  const LONGLONG zoneLast = zone.StartingLcn + zone.ClusterCount - 1;
  return (first >= zoneFirst && first <= zoneLast) || (last >= zoneFirst && last <= zoneLast) ||
         (zoneFirst > first && zoneFirst <= last);
}

// Index of the first honoured zone the extent hits, or -1.
LONGLONG FirstZoneHit(LONGLONG StartingLcn, LONGLONG ClusterCount, const EXTENT_LIST* pForbiddenZones,
                      LONGLONG NumberOfForbiddenZones) {
  for (LONGLONG zone = 0; zone < NumberOfForbiddenZones; ++zone) {
    if (Honoured(pForbiddenZones[zone]) && ExtentHitsZone(StartingLcn, ClusterCount, pForbiddenZones[zone])) {
      return zone;
    }
  }
  return -1;
}

// Tests the extents that occupy clusters; TRUE when one hits, *pZone naming
// the zone hit by the last extent that hit one.
BOOL ExtentsInForbiddenZone(const EXTENT_LIST* pExtents, LONGLONG NumberOfExtents, const EXTENT_LIST* pForbiddenZones,
                            LONGLONG NumberOfForbiddenZones, LONGLONG* pZone) {
  BOOL bHit = FALSE;
  for (LONGLONG i = 0; pExtents != nullptr && i < NumberOfExtents; ++i) {
    if (pExtents[i].StartingLcn == -1) continue;
    LONGLONG zone =
        FirstZoneHit(pExtents[i].StartingLcn, pExtents[i].ClusterCount, pForbiddenZones, NumberOfForbiddenZones);
    if (zone >= 0) {
      bHit = TRUE;
      *pZone = zone;
    }
  }
  return bHit;
}

constexpr LONGLONG kAttributeZone = 2;
constexpr LONGLONG kSearch = -1;

}  // namespace

BOOL FindSafeFreeSpace(LONGLONG NumberOfClusters, LONGLONG SearchRangeLoBound, LONGLONG SearchRangeHiBound,
                       LONGLONG* FreeSpaceLcn, LONGLONG* FreeSpaceClusterCount, EXTENT_LIST* pForbiddenZones,
                       LONGLONG NumberOfForbiddenZones) {
  *FreeSpaceLcn = 0;
  *FreeSpaceClusterCount = 0;
  ULONG* pWords = LockBitmapWords();
  if (pWords == nullptr) return FALSE;

  LONGLONG Lcn = SearchRangeLoBound;
  LONGLONG RunStart = 0;
  LONGLONG RunCount = kSearch;
  while (RunCount == kSearch) {
    FindFreeExtent(pWords, SearchRangeHiBound, &Lcn, &RunStart, &RunCount);
    if (RunCount != 0 && RunCount < NumberOfClusters) {
      RunCount = kSearch;
      continue;
    }
    // Cut the honoured zones out of the run, in list order.
    for (LONGLONG i = 0; RunCount > 0 && i < NumberOfForbiddenZones; ++i) {
      const EXTENT_LIST& zone = pForbiddenZones[i];
      if (!Honoured(zone) || !CoversClusters(zone)) continue;
      const LONGLONG RunEnd = RunStart + RunCount - 1;
      const LONGLONG ZoneStart = zone.StartingLcn;
      const LONGLONG ZoneEnd = zone.StartingLcn + zone.ClusterCount - 1;
      if (RunEnd < ZoneStart || RunStart > ZoneEnd) continue;
      if (RunStart >= ZoneStart && RunEnd <= ZoneEnd) {
        Lcn = ZoneEnd + 1;
        RunCount = kSearch;
        break;
      }
      if (RunStart >= ZoneStart) {
        RunStart = ZoneEnd + 1;  // the part after the zone
        RunCount = RunEnd - RunStart + 1;
      } else {
        RunCount = ZoneStart - RunStart;  // the part before the zone
      }
      if (RunCount < NumberOfClusters) {
        Lcn = ZoneEnd + 1;
        RunCount = kSearch;
        break;
      }
    }
  }

  BOOL bFound = FALSE;
  if (RunCount != 0) {
    *FreeSpaceLcn = RunStart;
    *FreeSpaceClusterCount = RunCount;
    bFound = TRUE;
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return bFound;
}

void SetForbiddenZone(EXTENT_LIST* pForbiddenZones, LONGLONG ForbiddenZoneStartLcn, LONGLONG ForbiddenZoneClusterCount,
                      LONGLONG ForbiddenZoneIndex, LONGLONG ForbiddenZoneHonored) {
  EXTENT_LIST& zone = pForbiddenZones[ForbiddenZoneIndex];
  zone.StartingLcn = ForbiddenZoneStartLcn;
  zone.ClusterCount = ForbiddenZoneClusterCount;
  zone.OriginalLcn = ForbiddenZoneHonored;
}

void HonorForbiddenZone(EXTENT_LIST* pForbiddenZones, LONGLONG ForbiddenZoneIndex) {
  pForbiddenZones[ForbiddenZoneIndex].OriginalLcn = 1;
}

void IgnoreForbiddenZone(EXTENT_LIST* pForbiddenZones, LONGLONG ForbiddenZoneIndex) {
  pForbiddenZones[ForbiddenZoneIndex].OriginalLcn = 0;
}

BOOL IsExtentInForbiddenZone(LONGLONG StartingLcn, LONGLONG ClusterCount, EXTENT_LIST* pForbiddenZones,
                             LONGLONG NumberOfForbiddenZones) {
  return FirstZoneHit(StartingLcn, ClusterCount, pForbiddenZones, NumberOfForbiddenZones) >= 0 ? TRUE : FALSE;
}

BOOL IsInForbiddenZone(EXTENT_LIST* pForbiddenZones, LONGLONG NumberOfForbiddenZones, LONGLONG* pZone) {
  // Attribute extents may lie in the attribute area (zone 2); data extents may not.
  const bool bHasAttributeZone = NumberOfForbiddenZones > kAttributeZone;
  const LONGLONG AttributeZoneHonored = bHasAttributeZone ? pForbiddenZones[kAttributeZone].OriginalLcn : 0;
  BOOL bHit = ExtentsInForbiddenZone(VolData.pExtentList, VolData.NumberOfExtents, pForbiddenZones,
                                     NumberOfForbiddenZones, pZone);
  if (!bHit) {
    if (bHasAttributeZone) IgnoreForbiddenZone(pForbiddenZones, kAttributeZone);
    bHit = ExtentsInForbiddenZone(VolData.pAttribExtentList, VolData.NumberAttribExtents, pForbiddenZones,
                                  NumberOfForbiddenZones, pZone);
  }
  if (bHasAttributeZone) pForbiddenZones[kAttributeZone].OriginalLcn = AttributeZoneHonored;
  return bHit;
}

#endif
