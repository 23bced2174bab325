// The data of a file on a FAT volume: reading and writing at byte offsets,
// cutting it to nothing. A write takes and links every cluster it needs
// before it writes the data, and sets the size in the file's entry last, so
// that a write cut short leaves at most clusters the entry does not cover.
#pragma once

#include <cstdint>

#include "fs/fat/fat_entries.h"

namespace vh::fat {

// Reads up to `length` bytes at `offset`; fewer at the end of the data,
// none past it. STATUS_DISK_CORRUPT_ERROR for a chain too short for the size.
NTSTATUS ReadData(FatVolume& volume, FatTable& fat, const FatEntry& file, std::uint64_t offset, std::uint32_t length,
                  void* buffer, std::uint32_t& done);

// Writes at `offset`, or at the end of the data when `offset` is negative;
// `offset` then receives the place written. The gap between the old end and
// a later offset reads as zeros. STATUS_DISK_FULL, with nothing written, when
// the volume has too few free clusters or the file would pass 4 GiB.
NTSTATUS WriteData(FatVolume& volume, FatTable& fat, FatEntry& file, std::int64_t& offset, std::uint32_t length,
                   const void* buffer, std::uint32_t& done);

// Cuts the data to nothing and gives the entry `attributes`: the entry first,
// then the clusters it no longer leads to are freed.
NTSTATUS ReplaceData(FatVolume& volume, FatTable& fat, FatEntry& file, std::uint8_t attributes);

}  // namespace vh::fat
