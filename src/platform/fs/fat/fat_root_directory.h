// The volume label a FAT volume's root directory holds.
#pragma once

#include <string>

#include "fs/fat/fat_table.h"
#include "fs/fat/fat_volume.h"

namespace vh::fat {

// The label of the root directory's volume-label entry; empty when there is
// none. STATUS_DISK_CORRUPT_ERROR for a FAT32 root chain that leaves the
// volume, runs into a free cluster or loops.
NTSTATUS ReadVolumeLabel(const FatVolume& volume, FatTable& fat, std::u16string& label);

}  // namespace vh::fat
