/*
 * Answers the volume bitmap control for a FAT volume by reading the FAT entry of each cluster from
 * the rounded-down starting LCN and setting one bit for each entry that is not free. The header
 * and the bits go straight into the caller's buffer. A FatTable made for this one call loads FAT
 * blocks as entries are asked for.
 */
#include "fs/fat/fat_volume_bitmap.h"

#include <algorithm>
#include <cstring>

#include "fs/fat/fat_table.h"
#include "ntfsctl.h"

namespace vh::fat {

NTSTATUS AnswerVolumeBitmap(const FatVolume& volume, const void* in, std::uint32_t inLength, void* out,
                            std::uint32_t outLength, std::uint32_t& returned) {
  // Cleared first so that every early failure reports no bytes.
  returned = 0;
  if (in == nullptr || inLength < sizeof(STARTING_LCN_INPUT_BUFFER)) return STATUS_INVALID_PARAMETER;
  if (out == nullptr || outLength < VOLUME_BITMAP_OUTPUT_HEADER) return STATUS_BUFFER_TOO_SMALL;
  STARTING_LCN_INPUT_BUFFER start;
  std::memcpy(&start, in, sizeof start);
  const std::int64_t clusters = volume.geometry.clusterCount;
  // The range is checked on the LCN as given, before it is rounded down.
  if (start.StartingLcn.QuadPart < 0 || start.StartingLcn.QuadPart >= clusters) return STATUS_INVALID_PARAMETER;

  // With 100 clusters and a starting LCN of 13, first is 8, bits is 92 and needed is 12 bytes. A
  // buffer with room for 5 bytes past the header gets bytes = 5, so 40 clusters are answered and
  // the call returns STATUS_BUFFER_OVERFLOW.
  const std::int64_t first = start.StartingLcn.QuadPart & ~std::int64_t{7};
  const std::int64_t bits = clusters - first;
  const auto needed = static_cast<std::uint64_t>((bits + 7) / 8);
  const std::uint64_t bytes = std::min<std::uint64_t>(needed, outLength - VOLUME_BITMAP_OUTPUT_HEADER);
  auto* bitmap = static_cast<std::uint8_t*>(out) + VOLUME_BITMAP_OUTPUT_HEADER;
  // Bits start clear, so only the entries found in use need to be written.
  std::memset(bitmap, 0, static_cast<std::size_t>(bytes));

  FatTable fat(*volume.image, volume.geometry);
  const std::int64_t answered = std::min<std::int64_t>(bits, static_cast<std::int64_t>(bytes * 8));
  for (std::int64_t i = 0; i < answered; ++i) {
    std::uint32_t value = 0;
    // LCN l is data cluster l + 2 because FAT cluster numbers 0 and 1 are reserved. A failed read
    // ends the call with returned still 0.
    if (NTSTATUS s = fat.Entry(static_cast<std::uint32_t>(first + i + 2), value); NtError(s)) return s;
    if (value != 0) bitmap[i / 8] = static_cast<std::uint8_t>(bitmap[i / 8] | (1u << (i % 8)));
  }
  // BitmapSize counts the clusters from first to the volume's end, even when fewer bits fit.
  const std::int64_t header[2] = {first, bits};
  std::memcpy(out, header, sizeof header);
  returned = static_cast<std::uint32_t>(VOLUME_BITMAP_OUTPUT_HEADER + bytes);
  return bytes < needed ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

}  // namespace vh::fat
