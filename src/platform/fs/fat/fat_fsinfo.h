// The FSInfo sector of a FAT32 volume: the count of free clusters and the
// place where the search for a free cluster goes on. A count the volume
// leaves unknown (0xFFFFFFFF) stays unknown; a known one is counted afresh
// after every change, so it never drifts from the FAT.
#pragma once

#include "fs/fat/fat_table.h"
#include "fs/fat/fat_volume.h"

namespace vh::fat {

// The cluster the volume suggests to search on from; 0 when it gives none.
NTSTATUS ReadNextFreeHint(FatVolume& volume, std::uint32_t& hint);

// Brings the sector up to date after the FAT changed. Nothing on FAT16 or
// where the sector's signatures are missing.
NTSTATUS UpdateFsInfo(FatVolume& volume, FatTable& fat);

}  // namespace vh::fat
