// The unnamed data stream of a file on an NTFS volume: reading and writing
// at byte offsets, cutting or extending it. Each call opens the
// file by its reference on the given mount and closes it again.
#pragma once

#include <cstdint>

#include "fs/ntfs/ntfs_volume.h"

namespace vh {

// Reads up to `length` bytes at `offset`; fewer at the end of the data,
// none past it.
int ReadData(const NtfsVolume& volume, std::uint64_t reference, std::int64_t offset, std::uint32_t length,
             void* buffer, std::uint32_t& done);

// Writes at `offset`, or at the end of the data when `offset` is negative;
// `offset` then receives the place written. The file grows as needed; a
// full volume ends the write early with ENOSPC and `done` says how far it got.
int WriteData(const NtfsVolume& volume, std::uint64_t reference, std::int64_t& offset, std::uint32_t length,
              const void* buffer, std::uint32_t& done);

// The length of the data in bytes.
int DataSize(const NtfsVolume& volume, std::uint64_t reference, std::uint64_t& size);

int ResizeData(const NtfsVolume& volume, std::uint64_t reference, std::int64_t size);

}  // namespace vh
