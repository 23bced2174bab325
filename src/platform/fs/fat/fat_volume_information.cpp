/*
 * Answers volume information queries for a FAT volume. The public entry checks the class and the
 * size of the record's fixed part, then dispatches to one builder for each class. The label comes
 * from the root directory and the free count from the FAT, each read through a FatTable made for
 * the call. The other fields come from the geometry read when the volume was mounted.
 */
#include "fs/fat/fat_volume_information.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fs/fat/fat_root_directory.h"
#include "fs/fat/fat_table.h"
#include "fs/volume_information_records.h"
#include "nt/ntdef.h"
#include "ntfsctl.h"

namespace vh::fat {
namespace {

// The longest name component reported in the attribute record, in characters.
constexpr LONG kLongestName = 255;

NTSTATUS VolumeInformation(const FatVolume& volume, void* out, std::uint32_t outLength, std::uint32_t& returned) {
  FatTable fat(*volume.image, volume.geometry);
  std::u16string label;
  // A failure reading the label ends the query before anything is written.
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
  // The free count is taken from the FAT on each query; it is not kept between requests.
  if (NTSTATUS s = fat.CountFreeClusters(free); NtError(s)) return s;
  FILE_FS_SIZE_INFORMATION info{};
  info.TotalAllocationUnits.QuadPart = volume.geometry.clusterCount;
  info.AvailableAllocationUnits.QuadPart = static_cast<LONGLONG>(free);
  info.SectorsPerAllocationUnit = volume.geometry.sectorsPerCluster;
  info.BytesPerSector = volume.geometry.bytesPerSector;
  return PutRecord(info, out, returned);
}

NTSTATUS AttributeInformation(const FatVolume& volume, void* out, std::uint32_t outLength, std::uint32_t& returned) {
  // Only case-preserved names and Unicode names on disk are claimed; case-sensitive search is not.
  return PutAttributeInformation(FileSystemName(volume.geometry.type), FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK,
                                 kLongestName, out, outLength, returned);
}

}  // namespace

const char16_t* FileSystemName(FatType type) { return type == FatType::Fat32 ? u"FAT32" : u"FAT"; }

NTSTATUS QueryFatVolumeInformation(const FatVolume& volume, std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                   std::uint32_t& returned) {
  returned = 0;
  const std::uint32_t smallest = SmallestVolumeRecord(infoClass);
  // A class with no smallest record size is one this volume does not answer.
  if (smallest == 0) return STATUS_INVALID_INFO_CLASS;
  // Checked once here, so each builder can rely on room for its fixed part.
  if (out == nullptr || outLength < smallest) return STATUS_INFO_LENGTH_MISMATCH;
  switch (infoClass) {
    case FileFsVolumeInformation: return VolumeInformation(volume, out, outLength, returned);
    case FileFsSizeInformation: return SizeInformation(volume, out, returned);
    case FileFsDeviceInformation: return PutDeviceInformation(volume.drive, out, returned);
    // Any other class that passed the checks above is answered with the attribute record.
    default: return AttributeInformation(volume, out, outLength, returned);
  }
}

}  // namespace vh::fat
