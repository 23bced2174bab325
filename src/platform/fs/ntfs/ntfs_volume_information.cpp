// The volume information queries of an NTFS volume: label, size, device and
// file-system attributes.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "fs/ntfs/ntfs_driver.h"
#include "fs/ntfs/ntfs_mount.h"
#include "fs/volume_information_records.h"
#include "nt/ntdef.h"
#include "ntfsctl.h"

namespace vh {
namespace {

constexpr LONG kLongestName = 255;

NTSTATUS VolumeInformation(const NtfsVolume& volume, void* out, std::uint32_t outLength, std::uint32_t& returned) {
  std::u16string label;
  if (int error = volume.ReadLabel(label)) return NtfsStatus(error);
  const NtfsGeometry& g = volume.geometry();
  FILE_FS_VOLUME_INFORMATION info{};
  info.VolumeCreationTime.QuadPart = g.creationTime;
  // Only the low 32 bits of the 64-bit boot-sector serial fit the record's ULONG.
  info.VolumeSerialNumber = static_cast<ULONG>(g.serialNumber);
  info.VolumeLabelLength = static_cast<ULONG>(label.size() * sizeof(char16_t));  // whole, even when cut
  // Object identifiers exist from NTFS 3 on, so earlier volumes report 0.
  info.SupportsObjects = g.majorVersion >= 3 ? 1 : 0;
  return PutRecordWithText(out, outLength, &info, FILE_FS_VOLUME_INFORMATION_HEADER, label, returned);
}

NTSTATUS SizeInformation(const NtfsVolume& volume, void* out, std::uint32_t& returned) {
  std::int64_t freeClusters = 0;
  // The free count comes from a full scan of the cluster bitmap at each query.
  if (int error = volume.CountFreeClusters(freeClusters)) return NtfsStatus(error);
  const NtfsGeometry& g = volume.geometry();
  FILE_FS_SIZE_INFORMATION info{};
  info.TotalAllocationUnits.QuadPart = g.totalClusters;
  info.AvailableAllocationUnits.QuadPart = freeClusters;
  // Example: 4096-byte clusters on 512-byte sectors give 8 sectors per unit.
  info.SectorsPerAllocationUnit = g.bytesPerCluster / g.bytesPerSector;
  info.BytesPerSector = g.bytesPerSector;
  return PutRecord(info, out, returned);
}

// NTFS 3.x (Windows 2000 on) added quotas, sparse files, reparse points,
// object identifiers and encryption to what every NTFS version offers.
ULONG FileSystemAttributes(std::uint8_t majorVersion) {
  // Case-sensitive search is reported even though this mount clears the library's case-sensitive
  // flag.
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
  return PutAttributeInformation(u"NTFS", FileSystemAttributes(volume.geometry().majorVersion), kLongestName, out,
                                 outLength, returned);
}

}  // namespace

NTSTATUS NtfsDriver::QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                            std::uint32_t& returned) {
  // Zeroed first, so every refusal returns with nothing reported written.
  returned = 0;
  // A class with no record size is refused before any buffer check. The buffer must hold at least
  // the fixed part, without counting the text.
  const std::uint32_t smallest = SmallestVolumeRecord(infoClass);
  if (smallest == 0) return STATUS_INVALID_INFO_CLASS;
  if (out == nullptr || outLength < smallest) return STATUS_INFO_LENGTH_MISMATCH;
  switch (infoClass) {
    case FileFsVolumeInformation: return VolumeInformation(volume(), out, outLength, returned);
    case FileFsSizeInformation: return SizeInformation(volume(), out, returned);
    case FileFsDeviceInformation: return PutDeviceInformation(drive_, out, returned);
    // Only FileFsAttributeInformation reaches here, because SmallestVolumeRecord returns 0 for
    // every class except the four handled.
    default: return AttributeInformation(volume(), out, outLength, returned);
  }
}

}  // namespace vh
