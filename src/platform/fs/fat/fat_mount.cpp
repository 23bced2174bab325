/*
 * Opens a drive's image and reads its layout from the boot sector into a FatVolume, saying apart
 * from the status whether the volume is FAT at all.
 */
#include "fs/fat/fat_mount.h"

#include <array>

namespace vh::fat {

NTSTATUS MountFatVolume(const Drive& drive, FatImage::Access access, FatVolume& volume, bool& isFat) {
  isFat = false;
  // The volume is reset first, so a failed mount leaves none of the caller's earlier geometry
  // behind.
  volume = FatVolume{drive, nullptr, {}};
  if (NTSTATUS s = FatImage::Open(drive, access, volume.image); NtError(s)) return s;
  std::array<std::uint8_t, kBootSectorBytes> sector{};
  if (volume.image->size() < sector.size()) return STATUS_SUCCESS;  // too small for any boot sector
  if (NTSTATUS s = volume.image->Read(0, sector.data(), sector.size()); NtError(s)) return s;
  switch (ReadBootSector(sector.data(), volume.image->size(), volume.geometry)) {
    case BootSectorVerdict::NotFat: return STATUS_SUCCESS;
    case BootSectorVerdict::Damaged: isFat = true; return STATUS_DISK_CORRUPT_ERROR;
    case BootSectorVerdict::Valid: isFat = true; break;
  }
  if (volume.geometry.bytesPerSector != drive.sectorSize) {
    return STATUS_UNRECOGNIZED_VOLUME;
  }
  return STATUS_SUCCESS;
}

}  // namespace vh::fat
