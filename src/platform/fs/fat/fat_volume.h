// A mounted FAT16 or FAT32 volume: its drive, its image and the layout its
// boot sector gave when it was mounted for the request at hand.
#pragma once

#include <memory>

#include "fs/fat/fat_boot_sector.h"
#include "fs/fat/fat_image.h"
#include "machine/machine_config.h"

namespace vh::fat {

struct FatVolume {
  Drive drive;
  std::unique_ptr<FatImage> image;
  FatGeometry geometry;
};

}  // namespace vh::fat
