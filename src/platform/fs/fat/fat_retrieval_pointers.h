// The retrieval pointers of a file or directory: the runs of its chain as
// virtual cluster numbers and the clusters of the data area (0 the first).
#pragma once

#include <cstdint>

#include "fs/fat/fat_volume.h"
#include "nt/ntdef.h"

namespace vh::fat {

// Answers FSCTL_GET_RETRIEVAL_POINTERS for the chain that starts at
// firstCluster (0: none, as for an empty file or the fixed root of FAT16):
// the runs from the one holding the starting virtual cluster on, as many as
// fit (STATUS_BUFFER_OVERFLOW when not all do). STATUS_END_OF_FILE when the
// chain has no cluster there; STATUS_DISK_CORRUPT_ERROR for a damaged chain.
NTSTATUS AnswerRetrievalPointers(FatVolume& volume, std::uint32_t firstCluster, const void* in, std::uint32_t inLength,
                                 void* out, std::uint32_t outLength, std::uint32_t& returned);

}  // namespace vh::fat
