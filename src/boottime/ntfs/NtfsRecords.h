// The NTFS on-disk records the program reads and rewrites: file record
// segments with their multi-sector header and update sequence array,
// segment references, attribute records, attribute list entries, standard
// information and file names. Little-endian, byte-packed, laid out exactly as
// on disk.
#pragma once

#include "wintypes.h"

#pragma pack(push, 1)

struct _MULTI_SECTOR_HEADER {
  UCHAR Signature[4];                 // "FILE" in a record in use or ever used
  USHORT UpdateSequenceArrayOffset;   // bytes from the record's start
  USHORT UpdateSequenceArraySize;     // words: the sequence number plus one per 512-byte stride
};
using MULTI_SECTOR_HEADER = _MULTI_SECTOR_HEADER;

// A 48-bit record number and the record's sequence number.
struct _MFT_SEGMENT_REFERENCE {
  ULONG LowPart;
  USHORT HighPart;
  USHORT SequenceNumber;
};
using MFT_SEGMENT_REFERENCE = _MFT_SEGMENT_REFERENCE;

inline LONGLONG SegmentNumber(const MFT_SEGMENT_REFERENCE& reference) {
  return static_cast<LONGLONG>(reference.LowPart) + (static_cast<LONGLONG>(reference.HighPart) << 32);
}

struct _FILE_RECORD_SEGMENT_HEADER {
  MULTI_SECTOR_HEADER MultiSectorHeader;
  ULONGLONG Lsn;
  USHORT SequenceNumber;
  USHORT ReferenceCount;
  USHORT FirstAttributeOffset;
  USHORT Flags;
  ULONG FirstFreeByte;
  ULONG BytesAvailable;
  MFT_SEGMENT_REFERENCE BaseFileRecordSegment;
  USHORT NextAttributeInstance;
  USHORT UpdateArrayForCreateOnly[1];
};
using FILE_RECORD_SEGMENT_HEADER = _FILE_RECORD_SEGMENT_HEADER;
using PFILE_RECORD_SEGMENT_HEADER = _FILE_RECORD_SEGMENT_HEADER*;

inline constexpr USHORT FILE_RECORD_SEGMENT_IN_USE = 0x0001;
inline constexpr USHORT FILE_FILE_NAME_INDEX_PRESENT = 0x0002;  // a directory

// The update sequence array protects every 512-byte stride, whatever the sector size.
inline constexpr LONGLONG kUsaStride = 512;

struct _ATTRIBUTE_RECORD_HEADER {
  ULONG TypeCode;
  ULONG RecordLength;
  UCHAR FormCode;
  UCHAR NameLength;    // characters
  USHORT NameOffset;
  USHORT Flags;
  USHORT Instance;
  union {
    struct {
      ULONG ValueLength;
      USHORT ValueOffset;
      UCHAR ResidentFlags;
      UCHAR Reserved;
    } Resident;
    struct {
      LONGLONG LowestVcn;
      LONGLONG HighestVcn;
      USHORT MappingPairsOffset;
      UCHAR CompressionUnit;
      UCHAR Reserved[5];
      LONGLONG AllocatedLength;
      LONGLONG FileSize;
      LONGLONG ValidDataLength;
      LONGLONG TotalAllocated;  // compressed and sparse attributes only
    } Nonresident;
  } Form;
};
using ATTRIBUTE_RECORD_HEADER = _ATTRIBUTE_RECORD_HEADER;
using PATTRIBUTE_RECORD_HEADER = _ATTRIBUTE_RECORD_HEADER*;

inline constexpr UCHAR RESIDENT_FORM = 0;
inline constexpr UCHAR NONRESIDENT_FORM = 1;
inline constexpr ULONG kResidentHeaderBytes = 24;
inline constexpr ULONG kNonresidentHeaderBytes = 64;  // without TotalAllocated

struct _ATTRIBUTE_LIST_ENTRY {
  ULONG AttributeTypeCode;
  USHORT RecordLength;
  UCHAR AttributeNameLength;
  UCHAR AttributeNameOffset;
  LONGLONG LowestVcn;
  MFT_SEGMENT_REFERENCE SegmentReference;
  USHORT Instance;
  WCHAR AttributeName[1];
};
using ATTRIBUTE_LIST_ENTRY = _ATTRIBUTE_LIST_ENTRY;
using PATTRIBUTE_LIST_ENTRY = _ATTRIBUTE_LIST_ENTRY*;
inline constexpr ULONG kAttributeListEntryHeaderBytes = 26;

struct _STANDARD_INFORMATION {
  LONGLONG CreationTime;
  LONGLONG LastModificationTime;
  LONGLONG LastChangeTime;
  LONGLONG LastAccessTime;
  ULONG FileAttributes;
  ULONG MaximumVersions;
  ULONG VersionNumber;
  ULONG Reserved;
};
using STANDARD_INFORMATION = _STANDARD_INFORMATION;

inline constexpr ULONG FILE_ATTRIBUTE_COMPRESSED = 0x800;

struct _DUPLICATED_INFORMATION {
  LONGLONG CreationTime;
  LONGLONG LastModificationTime;
  LONGLONG LastChangeTime;
  LONGLONG LastAccessTime;
  LONGLONG AllocatedLength;
  LONGLONG FileSize;
  ULONG FileAttributes;
  USHORT PackedEaSize;
  USHORT Reserved;
};
using DUPLICATED_INFORMATION = _DUPLICATED_INFORMATION;

struct _FILE_NAME {
  MFT_SEGMENT_REFERENCE ParentDirectory;
  DUPLICATED_INFORMATION Info;
  UCHAR FileNameLength;  // characters
  UCHAR Flags;           // name space
  WCHAR FileName[1];
};
using FILE_NAME = _FILE_NAME;
inline constexpr ULONG kFileNameHeaderBytes = 66;

// Name spaces of a file name: bit 0 a long (Windows) name, 2 a short name only.
inline constexpr UCHAR FILE_NAME_NTFS = 0x01;
inline constexpr UCHAR FILE_NAME_DOS = 0x02;

#pragma pack(pop)

static_assert(sizeof(MULTI_SECTOR_HEADER) == 8);
static_assert(sizeof(MFT_SEGMENT_REFERENCE) == 8);
static_assert(offsetof(FILE_RECORD_SEGMENT_HEADER, NextAttributeInstance) == 40);
static_assert(offsetof(ATTRIBUTE_RECORD_HEADER, Form.Nonresident.MappingPairsOffset) == 32);
static_assert(offsetof(ATTRIBUTE_RECORD_HEADER, Form.Nonresident.TotalAllocated) == 64);
static_assert(offsetof(ATTRIBUTE_LIST_ENTRY, AttributeName) == kAttributeListEntryHeaderBytes);
static_assert(sizeof(STANDARD_INFORMATION) == 48);
static_assert(offsetof(FILE_NAME, FileName) == kFileNameHeaderBytes);

// Attribute type codes.
inline constexpr ULONG kAttrUnused = 0x00;
inline constexpr ULONG kAttrStandardInformation = 0x10;
inline constexpr ULONG kAttrAttributeList = 0x20;
inline constexpr ULONG kAttrFileName = 0x30;
inline constexpr ULONG kAttrVolumeVersion = 0x40;
inline constexpr ULONG kAttrSecurityDescriptor = 0x50;
inline constexpr ULONG kAttrVolumeName = 0x60;
inline constexpr ULONG kAttrVolumeInformation = 0x70;
inline constexpr ULONG kAttrData = 0x80;
inline constexpr ULONG kAttrIndexRoot = 0x90;
inline constexpr ULONG kAttrIndexAllocation = 0xA0;
inline constexpr ULONG kAttrBitmap = 0xB0;
inline constexpr ULONG kAttrSymbolicLink = 0xC0;
inline constexpr ULONG kAttrEaInformation = 0xD0;
inline constexpr ULONG kAttrEa = 0xE0;
inline constexpr ULONG kAttrFirstUserDefined = 0x100;
inline constexpr ULONG kAttrEnd = 0xFFFFFFFF;

// Record numbers of the metadata files this layer names.
inline constexpr LONGLONG kMftRecord = 0;
inline constexpr LONGLONG kMftMirrorRecord = 1;
inline constexpr LONGLONG kRootDirectoryRecord = 5;
inline constexpr LONGLONG kVolumeBitmapRecord = 6;
inline constexpr LONGLONG kUpcaseRecord = 10;
inline constexpr LONGLONG kExtendRecord = 11;
