// Mounting a FAT volume for one request: its image opened for reading or
// writing and its layout read from the boot sector.
#pragma once

#include "fs/fat/fat_volume.h"

namespace vh::fat {

// `isFat` says whether the volume carries a FAT boot sector at all. A FAT
// boot sector whose figures do not fit the image: STATUS_DISK_CORRUPT_ERROR;
// a layout for another sector size than the drive's: STATUS_UNRECOGNIZED_VOLUME.
NTSTATUS MountFatVolume(const Drive& drive, FatImage::Access access, FatVolume& volume, bool& isFat);

}  // namespace vh::fat
