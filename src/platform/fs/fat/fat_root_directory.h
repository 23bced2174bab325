// The root directory of a FAT volume: the fixed region of FAT16, the
// cluster chain of FAT32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/fat/fat_table.h"
#include "fs/fat/fat_volume.h"

namespace vh::fat {

// The root directory's bytes. STATUS_DISK_CORRUPT_ERROR for a FAT32 root
// chain that leaves the volume, runs into a free cluster or loops.
NTSTATUS ReadRootDirectory(const FatVolume& volume, FatTable& fat, std::vector<std::uint8_t>& bytes);

// The label of the root directory's volume-label entry; empty when there is none.
NTSTATUS ReadVolumeLabel(const FatVolume& volume, FatTable& fat, std::u16string& label);

}  // namespace vh::fat
