#include "fs/fat/fat_volume_information.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fs/fat/fat_root_directory.h"
#include "fs/fat/fat_table.h"
#include "nt/ntdef.h"
#include "ntfsctl.h"

namespace vh::fat {
namespace {

constexpr LONG kLongestName = 255;

// The text bytes that fit behind a record's fixed part, in whole characters.
std::uint32_t TextBytesThatFit(std::uint32_t outLength, std::uint32_t headerBytes, std::u16string_view text) {
  const auto room = (outLength - headerBytes) & ~1u;
  return std::min(room, static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
}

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

NTSTATUS VolumeInformation(const FatVolume& volume, void* out, std::uint32_t outLength, std::uint32_t& returned) {
  FatTable fat(*volume.image, volume.geometry);
  std::u16string label;
  if (NTSTATUS s = ReadVolumeLabel(volume, fat, label); NtError(s)) return s;
  FILE_FS_VOLUME_INFORMATION info{};
  info.VolumeSerialNumber = volume.geometry.serialNumber;
  info.VolumeLabelLength = static_cast<ULONG>(label.size() * sizeof(char16_t));  // whole, even when cut
  info.SupportsObjects = FALSE;
  return PutRecordWithText(out, outLength, &info, FILE_FS_VOLUME_INFORMATION_HEADER, label, returned);
}

NTSTATUS SizeInformation(const FatVolume& volume, void* out, std::uint32_t& returned) {
  FatTable fat(*volume.image, volume.geometry);
  std::uint64_t free = 0;
  if (NTSTATUS s = fat.CountFreeClusters(free); NtError(s)) return s;
  FILE_FS_SIZE_INFORMATION info{};
  info.TotalAllocationUnits.QuadPart = volume.geometry.clusterCount;
  info.AvailableAllocationUnits.QuadPart = static_cast<LONGLONG>(free);
  info.SectorsPerAllocationUnit = volume.geometry.sectorsPerCluster;
  info.BytesPerSector = volume.geometry.bytesPerSector;
  return PutRecord(info, out, returned);
}

NTSTATUS DeviceInformation(const FatVolume& volume, void* out, std::uint32_t& returned) {
  FILE_FS_DEVICE_INFORMATION info{FILE_DEVICE_DISK, FILE_DEVICE_IS_MOUNTED};
  switch (volume.drive.type) {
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

NTSTATUS AttributeInformation(const FatVolume& volume, void* out, std::uint32_t outLength, std::uint32_t& returned) {
  const std::u16string_view name = FileSystemName(volume.geometry.type);
  FILE_FS_ATTRIBUTE_INFORMATION info{};
  info.FileSystemAttributes = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
  info.MaximumComponentNameLength = kLongestName;
  info.FileSystemNameLength = TextBytesThatFit(outLength, FILE_FS_ATTRIBUTE_INFORMATION_HEADER, name);  // as copied
  return PutRecordWithText(out, outLength, &info, FILE_FS_ATTRIBUTE_INFORMATION_HEADER, name, returned);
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

const char16_t* FileSystemName(FatType type) { return type == FatType::Fat32 ? u"FAT32" : u"FAT"; }

NTSTATUS QueryFatVolumeInformation(const FatVolume& volume, std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                   std::uint32_t& returned) {
  returned = 0;
  const std::uint32_t smallest = SmallestRecord(infoClass);
  if (smallest == 0) return STATUS_INVALID_INFO_CLASS;
  if (out == nullptr || outLength < smallest) return STATUS_INFO_LENGTH_MISMATCH;
  switch (infoClass) {
    case FileFsVolumeInformation: return VolumeInformation(volume, out, outLength, returned);
    case FileFsSizeInformation: return SizeInformation(volume, out, returned);
    case FileFsDeviceInformation: return DeviceInformation(volume, out, returned);
    default: return AttributeInformation(volume, out, outLength, returned);
  }
}

}  // namespace vh::fat
