// The volume state record of a boot-time run and the extent records. One
// instance, VolData, holds everything the program knows about its volume,
// including a single slot for the file being examined or moved.
#pragma once

#include "Native.h"

// One run of clusters.
struct EXTENT_LIST {
  LONGLONG StartingLcn;   // -1: the run occupies no clusters
  LONGLONG ClusterCount;
  LONGLONG Frn;           // file record holding the attribute of this run
  LONGLONG OriginalLcn;   // StartingLcn when the list was built; zone tables: honoured flag
  ULONG TypeCode;
  ULONG Instance;
};

// Layout of the volume-bitmap query result: one bit per cluster, least
// significant bit first, 1 meaning in use.
struct VOLUME_BITMAP_BUFFER {
  LONGLONG StartingLcn;
  LONGLONG BitmapSize;
  BYTE Buffer[8];
};
inline constexpr size_t kVolumeBitmapHeader = 24;  // bytes before the bits in the block that holds them

inline constexpr size_t kLast50Name = 32800;
struct LAST_50 {
  LONGLONG StartingLcn;
  WCHAR cFileName[kLast50Name];
};
inline constexpr size_t kLast50Entries = 50;

struct PATH_CACHE;

inline constexpr size_t kDriveText = 8;
inline constexpr size_t kFileNameText = 33028;
inline constexpr size_t kForbiddenZones = 22;
inline constexpr size_t kModBitMapEntries = 1025;
inline constexpr size_t kExtendFrns = 33;
inline constexpr LONGLONG kInitialExtentListBytes = 163840;

// File-system codes.
inline constexpr ULONG FS_UNKNOWN = 0;
inline constexpr ULONG FS_FAT = 1;
inline constexpr ULONG FS_NTFS = 2;
inline constexpr ULONG FS_FAT32 = 3;

struct VOL_DATA {
  // Identity and volume handles.
  WCHAR cDrive[kDriveText];
  ULONG FileSystem;
  HANDLE hVolume;
  HANDLE hVolumeBitmap;

  // Geometry.
  LONGLONG BitmapSize;
  LONGLONG BytesPerSector;
  LONGLONG BytesPerCluster;
  LONGLONG SectorsPerCluster;
  LONGLONG TotalSectors;
  LONGLONG TotalClusters;
  LONGLONG UsedClusters;

  // Current file's extent list.
  HANDLE hExtentList;
  EXTENT_LIST* pExtentList;

  // Current file's non-resident attribute extents.
  HANDLE hAttribExtentList;
  EXTENT_LIST* pAttribExtentList;
  LONGLONG NumberAttribExtents;
  LONGLONG MaxAttribExtents;
  LONGLONG NumberAttribFragments;
  BOOL bAttribFragmented;
  LONGLONG AttribStartingLcn;
  LONGLONG NumberAttribClusters;

  // Paging-file target area.
  LONGLONG PageFileTargetStartLcn;
  LONGLONG PageFileTargetEndLcn;

  // Forbidden zones.
  HANDLE hForbiddenZone;
  EXTENT_LIST* pForbiddenZone;
  LONGLONG NumForbiddenZones;

  // Modified-bitmap tracking.
  HANDLE hModBitMapClusters;
  LONGLONG* pModBitMapClusters;
  LONGLONG NumModBitMapClusters;
  LONGLONG BytesPerClusterx8shift;

  // Path cache and extend cache.
  HANDLE hPathCache;
  PATH_CACHE* pPathCache;
  LONGLONG llNumPathAccesses;
  LONGLONG llNumPathHits;
  LONGLONG llNumPathReplacements;
  HANDLE hExtendFRNs;
  LONGLONG* pExtendFRNs;

  // Current file's extent statistics.
  LONGLONG ExtentListBytes;
  LONGLONG MaxFileExtents;
  LONGLONG NumberOfExtents;
  LONGLONG NumberOfFragments;
  LONGLONG NumberOfClusters;
  LONGLONG NumberOfFileRecords;
  LONGLONG FileSize;

  // Current file's classification.
  BOOL bCompressed;
  BOOL bDirectory;
  BOOL bFragmented;
  BOOL bSmallFile;
  BOOL bLargeFile;
  BOOL bHugeFile;
  BOOL bExtremelyHugeFile;
  LONGLONG StartingLcn;

  // FAT only.
  ULONG FirstDataOffset;
  LONGLONG FatOffset;
  LONGLONG FatMirrOffset;
  LONGLONG RootChainLcn;

  // Master file table.
  HANDLE hMftBuffer;
  BYTE* pMftBuffer;
  HANDLE hMftBitmap;
  HANDLE hMftExtentList;
  EXTENT_LIST* pMftExtentList;
  LONGLONG MftStartOffset;
  LONGLONG MftStartLcn;
  LONGLONG Mft2StartLcn;
  LONGLONG MftZoneStart;
  LONGLONG MftZoneEnd;
  LONGLONG MftNumberOfClusters;
  LONGLONG PseudoMftZoneEnd;
  LONGLONG DirsMftZoneEnd;
  LONGLONG BytesPerFRS;
  LONGLONG ClustersPerFRS;
  LONGLONG TotalFileRecords;
  LONGLONG InUseFileRecords;

  // The current file.
  LONGLONG FileRecordNumber;
  HANDLE hFileRecord;
  BYTE* pFileRecord;
  WCHAR cFileName[kFileNameText];
  WCHAR cFileNameTemp[kFileNameText];

  // Destination search and further MFT fields.
  LONGLONG FoundLcn;
  LONGLONG FoundLen;
  LONGLONG MftNumberOfExtents;
  LONGLONG DestStartLcn;
  LONGLONG DestEndLcn;
  LONGLONG Mft2EndLcn;
};

extern VOL_DATA VolData;

// Clears the record for a new run: every field zero, the volume handle invalid.
void ClearVolData();
