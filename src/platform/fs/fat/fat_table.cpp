#include "fs/fat/fat_table.h"

#include <algorithm>

namespace vh::fat {

NTSTATUS FatTable::Entry(std::uint32_t cluster, std::uint32_t& value) {
  value = 0;
  if (std::uint64_t{cluster} >= std::uint64_t{geometry_.clusterCount} + 2) return STATUS_INVALID_PARAMETER;
  const std::uint64_t at = std::uint64_t{cluster} * geometry_.BytesPerFatEntry();
  const std::uint64_t index = at / kBlockBytes;
  if (index != blockIndex_) {
    const std::uint64_t start = index * kBlockBytes;
    block_.resize(static_cast<std::size_t>(std::min(kBlockBytes, geometry_.FatBytes() - start)));
    blockIndex_ = UINT64_MAX;
    if (NTSTATUS s = image_.Read(geometry_.ActiveFatOffset() + start, block_.data(), block_.size()); NtError(s)) {
      return s;
    }
    blockIndex_ = index;
  }
  const std::uint8_t* p = block_.data() + (at - index * kBlockBytes);
  if (geometry_.type == FatType::Fat32) {
    value = (p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24)) & 0x0FFFFFFFu;
  } else {
    value = static_cast<std::uint32_t>(p[0] | (p[1] << 8));
  }
  return STATUS_SUCCESS;
}

bool FatTable::IsEndOfChain(std::uint32_t value) const {
  return geometry_.type == FatType::Fat32 ? value >= 0x0FFFFFF8u : value >= 0xFFF8u;
}

NTSTATUS FatTable::CountFreeClusters(std::uint64_t& free) {
  free = 0;
  for (std::uint32_t cluster = 2; cluster - 2 < geometry_.clusterCount; ++cluster) {
    std::uint32_t value = 0;
    if (NTSTATUS s = Entry(cluster, value); NtError(s)) return s;
    if (value == 0) ++free;
  }
  return STATUS_SUCCESS;
}

}  // namespace vh::fat
