// FSCTL_GET_VOLUME_BITMAP on a FAT volume: bit n of the answer stands for the
// cluster n places after the starting LCN (LCN l is data cluster l + 2), set
// when its FAT entry is not free.
#pragma once

#include <cstdint>

#include "fs/fat/fat_volume.h"

namespace vh::fat {

// in: the starting LCN, rounded down to a multiple of 8. out: the 16-byte
// header (starting LCN, clusters from there to the volume's end) and the
// bits. An output too small for every bit gets as many whole bytes as fit
// and STATUS_BUFFER_OVERFLOW; one too small for the header
// STATUS_BUFFER_TOO_SMALL; a starting LCN outside the volume
// STATUS_INVALID_PARAMETER.
NTSTATUS AnswerVolumeBitmap(const FatVolume& volume, const void* in, std::uint32_t inLength, void* out,
                            std::uint32_t outLength, std::uint32_t& returned);

}  // namespace vh::fat
