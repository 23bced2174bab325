// The volume information queries a FAT volume answers: its label (class 1),
// its size (class 3), its device (class 4) and its file system (class 5).
#pragma once

#include <cstdint>

#include "fs/fat/fat_volume.h"

namespace vh::fat {

// The file system's name: "FAT" for FAT16, "FAT32".
const char16_t* FileSystemName(FatType type);

// A record too small for its fixed part: STATUS_INFO_LENGTH_MISMATCH; room
// for only part of a label or name: as much as fits, STATUS_BUFFER_OVERFLOW.
NTSTATUS QueryFatVolumeInformation(const FatVolume& volume, std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                   std::uint32_t& returned);

}  // namespace vh::fat
