// The volume information queries of an NTFS volume: label, size, device and
// file-system attributes.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "fs/ntfs/ntfs_driver.h"
#include "fs/ntfs/ntfs_mount.h"
#include "nt/ntdef.h"
#include "ntfsctl.h"

namespace vh {
namespace {

constexpr LONG kLongestName = 255;

// The text bytes that fit behind a record's fixed part, in whole characters.
std::uint32_t TextBytesThatFit(std::uint32_t outLength, std::uint32_t headerBytes, std::u16string_view text) {
  const std::uint32_t room = (outLength - headerBytes) & ~1u;
  return std::min(room, static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
}

// The fixed part, then as much of the text as fits; a cut text is a warning.
NTSTATUS PutRecordWithText(void* out, std::uint32_t outLength, const void* header, std::uint32_t headerBytes,
                           std::u16string_view text, std::uint32_t& returned) {
  const std::uint32_t bytes = TextBytesThatFit(outLength, headerBytes, text);
  std::memcpy(out, header, headerBytes);
  std::memcpy(static_cast<std::uint8_t*>(out) + headerBytes, text.data(), bytes);
  returned = headerBytes + bytes;
  return bytes < text.size() * sizeof(char16_t) ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

template <typename Record>
NTSTATUS PutRecord(const Record& record, void* out, std::uint32_t& returned) {
  std::memcpy(out, &record, sizeof record);
  returned = sizeof record;
  return STATUS_SUCCESS;
}

NTSTATUS VolumeInformation(const NtfsVolume& volume, void* out, std::uint32_t outLength, std::uint32_t& returned) {
  std::u16string label;
  if (int error = volume.ReadLabel(label)) return NtfsStatus(error);
  const NtfsGeometry& g = volume.geometry();
  FILE_FS_VOLUME_INFORMATION info{};
  info.VolumeCreationTime.QuadPart = g.creationTime;
  info.VolumeSerialNumber = static_cast<ULONG>(g.serialNumber);
  info.VolumeLabelLength = static_cast<ULONG>(label.size() * sizeof(char16_t));  // whole, even when cut
  info.SupportsObjects = g.majorVersion >= 3 ? 1 : 0;
  return PutRecordWithText(out, outLength, &info, FILE_FS_VOLUME_INFORMATION_HEADER, label, returned);
}

NTSTATUS SizeInformation(const NtfsVolume& volume, void* out, std::uint32_t& returned) {
  std::int64_t freeClusters = 0;
  if (int error = volume.CountFreeClusters(freeClusters)) return NtfsStatus(error);
  const NtfsGeometry& g = volume.geometry();
  FILE_FS_SIZE_INFORMATION info{};
  info.TotalAllocationUnits.QuadPart = g.totalClusters;
  info.AvailableAllocationUnits.QuadPart = freeClusters;
  info.SectorsPerAllocationUnit = g.bytesPerCluster / g.bytesPerSector;
  info.BytesPerSector = g.bytesPerSector;
  return PutRecord(info, out, returned);
}

NTSTATUS DeviceInformation(const Drive& drive, void* out, std::uint32_t& returned) {
  FILE_FS_DEVICE_INFORMATION info{FILE_DEVICE_DISK, FILE_DEVICE_IS_MOUNTED};
  switch (drive.type) {
    case DriveType::Fixed: break;
    case DriveType::Removable: info.Characteristics |= FILE_REMOVABLE_MEDIA; break;
    case DriveType::CdRom:
      info.DeviceType = FILE_DEVICE_CD_ROM;
      info.Characteristics |= FILE_REMOVABLE_MEDIA | FILE_READ_ONLY_DEVICE;
      break;
    case DriveType::RamDisk: info.Characteristics |= FILE_VIRTUAL_VOLUME; break;
    case DriveType::Remote: info.Characteristics |= FILE_REMOTE_DEVICE; break;
  }
  return PutRecord(info, out, returned);
}

// NTFS 3.x (Windows 2000 on) added quotas, sparse files, reparse points,
// object identifiers and encryption to what every NTFS version offers.
ULONG FileSystemAttributes(std::uint8_t majorVersion) {
  ULONG attributes = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK |
                     FILE_PERSISTENT_ACLS | FILE_FILE_COMPRESSION | FILE_NAMED_STREAMS;
  if (majorVersion >= 3) {
    attributes |= FILE_VOLUME_QUOTAS | FILE_SUPPORTS_SPARSE_FILES | FILE_SUPPORTS_REPARSE_POINTS |
                  FILE_SUPPORTS_OBJECT_IDS | FILE_SUPPORTS_ENCRYPTION;
  }
  return attributes;
}

NTSTATUS AttributeInformation(const NtfsVolume& volume, void* out, std::uint32_t outLength,
                              std::uint32_t& returned) {
  constexpr std::u16string_view kName = u"NTFS";
  FILE_FS_ATTRIBUTE_INFORMATION info{};
  info.FileSystemAttributes = FileSystemAttributes(volume.geometry().majorVersion);
  info.MaximumComponentNameLength = kLongestName;
  info.FileSystemNameLength = TextBytesThatFit(outLength, FILE_FS_ATTRIBUTE_INFORMATION_HEADER, kName);  // as copied
  return PutRecordWithText(out, outLength, &info, FILE_FS_ATTRIBUTE_INFORMATION_HEADER, kName, returned);
}

std::uint32_t SmallestRecord(std::uint32_t infoClass) {
  switch (infoClass) {
    case FileFsVolumeInformation: return sizeof(FILE_FS_VOLUME_INFORMATION);
    case FileFsSizeInformation: return sizeof(FILE_FS_SIZE_INFORMATION);
    case FileFsDeviceInformation: return sizeof(FILE_FS_DEVICE_INFORMATION);
    case FileFsAttributeInformation: return sizeof(FILE_FS_ATTRIBUTE_INFORMATION);
    default: return 0;
  }
}

}  // namespace

NTSTATUS NtfsDriver::QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                            std::uint32_t& returned) {
  returned = 0;
  const std::uint32_t smallest = SmallestRecord(infoClass);
  if (smallest == 0) return STATUS_INVALID_INFO_CLASS;
  if (out == nullptr || outLength < smallest) return STATUS_INFO_LENGTH_MISMATCH;
  switch (infoClass) {
    case FileFsVolumeInformation: return VolumeInformation(*volume_, out, outLength, returned);
    case FileFsSizeInformation: return SizeInformation(*volume_, out, returned);
    case FileFsDeviceInformation: return DeviceInformation(drive_, out, returned);
    default: return AttributeInformation(*volume_, out, outLength, returned);
  }
}

}  // namespace vh
