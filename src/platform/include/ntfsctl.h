// File-system control codes and the records they and the volume
// information queries exchange, as documented for the native interface.
#pragma once

#include "wintypes.h"

// Passed as FsControlCode to NtFsControlFile; each record below names the code whose InputBuffer
// or OutputBuffer it fills.
inline constexpr ULONG FSCTL_GET_NTFS_VOLUME_DATA = 0x00090064;
inline constexpr ULONG FSCTL_GET_NTFS_FILE_RECORD = 0x00090068;
inline constexpr ULONG FSCTL_GET_VOLUME_BITMAP = 0x0009006F;
inline constexpr ULONG FSCTL_GET_RETRIEVAL_POINTERS = 0x00090073;
inline constexpr ULONG FSCTL_IS_VOLUME_DIRTY = 0x00090078;

// FSCTL_IS_VOLUME_DIRTY
inline constexpr ULONG VOLUME_IS_DIRTY = 0x1;
inline constexpr ULONG VOLUME_UPGRADE_SCHEDULED = 0x2;

// FSCTL_GET_VOLUME_BITMAP
struct STARTING_LCN_INPUT_BUFFER {
  LARGE_INTEGER StartingLcn;
};
struct VOLUME_BITMAP_OUTPUT {  // header of the answer; the bits follow
  LARGE_INTEGER StartingLcn;
  LARGE_INTEGER BitmapSize;
  BYTE Buffer[1];
};
// The 16 bytes of the two LARGE_INTEGERs. Then comes one bit per cluster for BitmapSize clusters
// from StartingLcn, so 20 clusters need (20 + 7) / 8 = 3 bytes and a buffer of 19.
inline constexpr ULONG VOLUME_BITMAP_OUTPUT_HEADER = 16;

// FSCTL_GET_RETRIEVAL_POINTERS
struct STARTING_VCN_INPUT_BUFFER {
  LARGE_INTEGER StartingVcn;
};
// NextVcn ends a run that starts at the previous extent's NextVcn, or at StartingVcn for the
// first. From StartingVcn 0 and extents (4, 100), (10, 500), VCNs 0-3 lie at LCNs 100-103 and VCNs
// 4-9 at 500-505.
struct RETRIEVAL_POINTERS_EXTENT {
  LARGE_INTEGER NextVcn;
  LARGE_INTEGER Lcn;
};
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
// Five LARGE_INTEGERs, four DWORDs and five LARGE_INTEGERs make 40 + 16 + 40 = 96, with no
// padding.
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
// The 8-byte reference and the 4-byte length. FileRecordLength bytes follow, so a buffer needs 12
// plus BytesPerFileRecordSegment.
inline constexpr ULONG NTFS_FILE_RECORD_OUTPUT_HEADER = 12;

// Volume information classes 1, 3, 4 and 5.
struct FILE_FS_VOLUME_INFORMATION {
  LARGE_INTEGER VolumeCreationTime;
  ULONG VolumeSerialNumber;
  ULONG VolumeLabelLength;  // bytes
  BOOLEAN SupportsObjects;
  WCHAR VolumeLabel[1];
};
// 8 + 4 + 4 + 1 bytes and one byte of padding come before the WCHAR label. The label is counted by
// VolumeLabelLength, so 10 bytes are 5 characters.
inline constexpr ULONG FILE_FS_VOLUME_INFORMATION_HEADER = 18;
static_assert(offsetof(FILE_FS_VOLUME_INFORMATION, VolumeLabel) == FILE_FS_VOLUME_INFORMATION_HEADER);
// Capacity in bytes is units × SectorsPerAllocationUnit × BytesPerSector, for example 1000 × 8 ×
// 512 = 4096000.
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
// FILE_DEVICE_CD_ROM and FILE_READ_ONLY_DEVICE are both 0x2: the first is a DeviceType value and
// the second a Characteristics bit, so each is tested only against its own field.
inline constexpr ULONG FILE_DEVICE_CD_ROM = 0x2;
inline constexpr ULONG FILE_READ_ONLY_DEVICE = 0x2;
inline constexpr ULONG FILE_REMOTE_DEVICE = 0x10;
inline constexpr ULONG FILE_DEVICE_IS_MOUNTED = 0x20;
inline constexpr ULONG FILE_VIRTUAL_VOLUME = 0x40;
struct FILE_FS_ATTRIBUTE_INFORMATION {
  ULONG FileSystemAttributes;
  LONG MaximumComponentNameLength;
  ULONG FileSystemNameLength;  // bytes
  WCHAR FileSystemName[1];
};
// Three 4-byte fields come first. The name follows in FileSystemNameLength bytes, so "NTFS" takes
// 8 and needs a buffer of 20.
inline constexpr ULONG FILE_FS_ATTRIBUTE_INFORMATION_HEADER = 12;
inline constexpr ULONG FILE_CASE_SENSITIVE_SEARCH = 0x1;
inline constexpr ULONG FILE_CASE_PRESERVED_NAMES = 0x2;
inline constexpr ULONG FILE_UNICODE_ON_DISK = 0x4;
inline constexpr ULONG FILE_PERSISTENT_ACLS = 0x8;
inline constexpr ULONG FILE_FILE_COMPRESSION = 0x10;
inline constexpr ULONG FILE_VOLUME_QUOTAS = 0x20;
inline constexpr ULONG FILE_SUPPORTS_SPARSE_FILES = 0x40;
inline constexpr ULONG FILE_SUPPORTS_REPARSE_POINTS = 0x80;
inline constexpr ULONG FILE_SUPPORTS_OBJECT_IDS = 0x10000;
inline constexpr ULONG FILE_SUPPORTS_ENCRYPTION = 0x20000;
inline constexpr ULONG FILE_NAMED_STREAMS = 0x40000;
