// Free-space searches in the in-memory volume bitmap (bit n is bit n mod 32
// of 32-bit word n / 32, 1 meaning in use) and, in the NTFS program, the
// forbidden zones: regions that placement must avoid while they are honoured.
#pragma once

#include "VolData.h"

// The first free run at or after *pLcn and before RangeEnd. *pLcn is left just
// past the run, so calling again continues the scan; a count of 0 means no
// run. A run never starts at LCN 0, and one that reaches RangeEnd inside an
// all-free word is reported up to that word's end.
void FindFreeExtent(ULONG* pClusterBitmap, LONGLONG RangeEnd, LONGLONG* pLcn, LONGLONG* pStartingLcn,
                    LONGLONG* pClusterCount);

#ifdef BOOT_FAT
// The placement rule FindFreeSpace applies: the first run that is long enough.
inline constexpr ULONG FIND_FIRST_FIT = 1;

// Places the current file: VolData.FoundLcn and VolData.FoundLen receive the
// first free run of at least VolData.NumberOfClusters clusters inside
// [DestStartLcn, DestEndLcn), FoundLen 0 when there is none.
BOOL FindFreeSpace(ULONG Flags);
#else
// First fit within [SearchRangeLoBound, SearchRangeHiBound) of a free run that
// still holds NumberOfClusters once the honoured zones are cut out of it; the
// whole remaining run is returned.
BOOL FindSafeFreeSpace(LONGLONG NumberOfClusters, LONGLONG SearchRangeLoBound, LONGLONG SearchRangeHiBound,
                       LONGLONG* FreeSpaceLcn, LONGLONG* FreeSpaceClusterCount, EXTENT_LIST* pForbiddenZones,
                       LONGLONG NumberOfForbiddenZones);

void SetForbiddenZone(EXTENT_LIST* pForbiddenZones, LONGLONG ForbiddenZoneStartLcn, LONGLONG ForbiddenZoneClusterCount,
                      LONGLONG ForbiddenZoneIndex, LONGLONG ForbiddenZoneHonored);
void HonorForbiddenZone(EXTENT_LIST* pForbiddenZones, LONGLONG ForbiddenZoneIndex);
void IgnoreForbiddenZone(EXTENT_LIST* pForbiddenZones, LONGLONG ForbiddenZoneIndex);

BOOL IsExtentInForbiddenZone(LONGLONG StartingLcn, LONGLONG ClusterCount, EXTENT_LIST* pForbiddenZones,
                             LONGLONG NumberOfForbiddenZones);
// Whether the current file touches an honoured zone: any data extent, or an
// attribute extent outside zone 2. *pZone names the zone hit last.
BOOL IsInForbiddenZone(EXTENT_LIST* pForbiddenZones, LONGLONG NumberOfForbiddenZones, LONGLONG* pZone);
#endif
