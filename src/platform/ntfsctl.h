// File-system control codes and the records they and the volume
// information queries exchange, as documented for the native interface.
#pragma once

#include "wintypes.h"

// Control codes whose inputs and outputs are the records below, grouped by the code they serve.
inline constexpr ULONG FSCTL_GET_NTFS_VOLUME_DATA = 0x00090064;
inline constexpr ULONG FSCTL_GET_NTFS_FILE_RECORD = 0x00090068;
inline constexpr ULONG FSCTL_GET_VOLUME_BITMAP = 0x0009006F;
inline constexpr ULONG FSCTL_GET_RETRIEVAL_POINTERS = 0x00090073;
inline constexpr ULONG FSCTL_IS_VOLUME_DIRTY = 0x00090078;

// Bit in the flags answered by FSCTL_IS_VOLUME_DIRTY.
inline constexpr ULONG VOLUME_IS_DIRTY = 0x1;

// FSCTL_GET_VOLUME_BITMAP
struct STARTING_LCN_INPUT_BUFFER {
  LARGE_INTEGER StartingLcn;
};
struct VOLUME_BITMAP_OUTPUT {  // header of the answer; the bits follow
  LARGE_INTEGER StartingLcn;
  LARGE_INTEGER BitmapSize;
  BYTE Buffer[1];
};
// Two 8-byte fields come before the bits, one bit per cluster. Example: 20 clusters need 16 + 3 =
// 19 bytes.
inline constexpr ULONG VOLUME_BITMAP_OUTPUT_HEADER = 16;

// FSCTL_GET_RETRIEVAL_POINTERS
struct STARTING_VCN_INPUT_BUFFER {
  LARGE_INTEGER StartingVcn;
};
struct RETRIEVAL_POINTERS_EXTENT {
  LARGE_INTEGER NextVcn;
  LARGE_INTEGER Lcn;
};
// ExtentCount extents follow. Each extent runs from the previous NextVcn, or from StartingVcn for
// the first, up to its own NextVcn, starting on disk at Lcn.
struct RETRIEVAL_POINTERS_BUFFER {
  DWORD ExtentCount;
  LARGE_INTEGER StartingVcn;
  RETRIEVAL_POINTERS_EXTENT Extents[1];
};

// FSCTL_GET_NTFS_VOLUME_DATA: the 96-byte record.
struct NTFS_VOLUME_DATA_BUFFER {
  LARGE_INTEGER VolumeSerialNumber;
  LARGE_INTEGER NumberSectors;
  LARGE_INTEGER TotalClusters;
  LARGE_INTEGER FreeClusters;
  LARGE_INTEGER TotalReserved;
  DWORD BytesPerSector;
  DWORD BytesPerCluster;
  DWORD BytesPerFileRecordSegment;
  DWORD ClustersPerFileRecordSegment;
  LARGE_INTEGER MftValidDataLength;
  LARGE_INTEGER MftStartLcn;
  LARGE_INTEGER Mft2StartLcn;
  LARGE_INTEGER MftZoneStart;
  LARGE_INTEGER MftZoneEnd;
};
// Five 8-byte fields, four 4-byte fields and five more 8-byte fields give 40 + 16 + 40 = 96 bytes
// with no padding.
static_assert(sizeof(NTFS_VOLUME_DATA_BUFFER) == 96);

// FSCTL_GET_NTFS_FILE_RECORD
struct NTFS_FILE_RECORD_INPUT_BUFFER {
  LARGE_INTEGER FileReferenceNumber;
};
struct NTFS_FILE_RECORD_OUTPUT_BUFFER {
  LARGE_INTEGER FileReferenceNumber;
  DWORD FileRecordLength;
  BYTE FileRecordBuffer[1];
};
// An 8-byte reference and a 4-byte length come before the record bytes. sizeof the struct rounds
// up to 16, so sizes are computed from this constant.
inline constexpr ULONG NTFS_FILE_RECORD_OUTPUT_HEADER = 12;

// Volume information classes 3, 4 and 5.
struct FILE_FS_SIZE_INFORMATION {
  LARGE_INTEGER TotalAllocationUnits;
  LARGE_INTEGER AvailableAllocationUnits;
  ULONG SectorsPerAllocationUnit;
  ULONG BytesPerSector;
};
struct FILE_FS_DEVICE_INFORMATION {
  ULONG DeviceType;
  ULONG Characteristics;
};
inline constexpr ULONG FILE_DEVICE_CD_ROM_FILE_SYSTEM = 0x3;
inline constexpr ULONG FILE_DEVICE_DISK_FILE_SYSTEM = 0x8;
inline constexpr ULONG FILE_DEVICE_DISK = 0x7;
inline constexpr ULONG FILE_REMOVABLE_MEDIA = 0x1;
inline constexpr ULONG FILE_FLOPPY_DISKETTE = 0x4;
struct FILE_FS_ATTRIBUTE_INFORMATION {
  ULONG FileSystemAttributes;
  LONG MaximumComponentNameLength;
  ULONG FileSystemNameLength;  // bytes
  WCHAR FileSystemName[1];
};
// Three 4-byte fields come before the name; sizeof the struct would count padding and the
// one-element array.
inline constexpr ULONG FILE_FS_ATTRIBUTE_INFORMATION_HEADER = 12;
