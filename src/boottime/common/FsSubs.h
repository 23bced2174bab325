// Which file system a drive carries, and the current file's extent list in
// VolData: merging touching extents, counting fragments and choosing the
// file's representative starting cluster.
#pragma once

#include "VolData.h"

// *pFileSystem: FS_NTFS, FS_FAT, FS_FAT32, or FS_UNKNOWN for any other file
// system, from the name the file system of the drive reports.
BOOL GetFileSystem(WCHAR DriveLetter, ULONG* pFileSystem);

// Merges touching neighbours of VolData.pExtentList, then sets
// NumberOfFragments, bFragmented and StartingLcn. Extents without clusters
// (StartingLcn -1) stay in the list and take part in neither.
BOOL CollapseExtentList();

// The lowest starting cluster among the current file's extents that lie
// outside the MFT zone [MftZoneStart, MftZoneEnd); the first extent's when
// the file has one fragment.
BOOL GetLowestStartingLcn(LONGLONG* pStartingLcn);
