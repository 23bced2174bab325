/*
 * Reads and writes a volume's FAT entries and caches one block of the active FAT at a time.
 * Entries are read from that cache; each change is written to every FAT copy the volume keeps in
 * step, then into the cache. Following, counting, allocating and freeing chains all rest on Entry
 * and SetEntry, and lastAllocated_ carries the allocation point across calls on the same table.
 */
#include "fs/fat/fat_table.h"

#include <algorithm>

namespace vh::fat {

NTSTATUS FatTable::LoadBlock(std::uint64_t index) {
  if (index == blockIndex_) return STATUS_SUCCESS;
  const std::uint64_t start = index * kBlockBytes;
  // The last block is cut short at the FAT's end.
  block_.resize(static_cast<std::size_t>(std::min(kBlockBytes, geometry_.FatBytes() - start)));
  // The index is cleared before reading, so a failed read leaves no block marked as loaded.
  blockIndex_ = UINT64_MAX;
  if (NTSTATUS s = image_.Read(geometry_.ActiveFatOffset() + start, block_.data(), block_.size()); NtError(s)) {
    return s;
  }
  blockIndex_ = index;
  return STATUS_SUCCESS;
}

NTSTATUS FatTable::Entry(std::uint32_t cluster, std::uint32_t& value) {
  value = 0;
  // Entries 0 and 1 can be read here, though SetEntry accepts only valid clusters.
  if (std::uint64_t{cluster} >= std::uint64_t{geometry_.clusterCount} + 2) return STATUS_INVALID_PARAMETER;
  const std::uint64_t at = EntryOffset(cluster);
  const std::uint64_t index = at / kBlockBytes;
  if (NTSTATUS s = LoadBlock(index); NtError(s)) return s;
  const std::uint8_t* p = block_.data() + (at - index * kBlockBytes);
  switch (geometry_.type) {
    case FatType::Fat32:
      value = (p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24)) & 0x0FFFFFFFu;
      break;
    case FatType::Fat16:
      value = static_cast<std::uint32_t>(p[0] | (p[1] << 8));
      break;
    case FatType::Fat12: {
      const auto pair = static_cast<std::uint32_t>(p[0] | (p[1] << 8));
      // FAT12 entries take 12 bits at cluster * 3 / 2: cluster 2, at byte 3, uses the low 12 bits
      // of the pair, and cluster 3, at byte 4, uses the high 12.
      value = (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFFu;
      break;
    }
  }
  return STATUS_SUCCESS;
}

NTSTATUS FatTable::SetEntry(std::uint32_t cluster, std::uint32_t value) {
  if (!geometry_.ValidCluster(cluster)) return STATUS_INVALID_PARAMETER;
  const std::uint64_t at = EntryOffset(cluster);
  const std::uint64_t index = at / kBlockBytes;
  if (NTSTATUS s = LoadBlock(index); NtError(s)) return s;
  std::uint8_t* p = block_.data() + (at - index * kBlockBytes);
  const std::uint32_t width = geometry_.type == FatType::Fat32 ? 4 : 2;
  std::uint8_t bytes[4] = {};
  std::copy(p, p + width, bytes);
  switch (geometry_.type) {
    case FatType::Fat32:
      bytes[0] = static_cast<std::uint8_t>(value);
      bytes[1] = static_cast<std::uint8_t>(value >> 8);
      bytes[2] = static_cast<std::uint8_t>(value >> 16);
      bytes[3] = static_cast<std::uint8_t>((p[3] & 0xF0) | ((value >> 24) & 0x0F));  // the reserved bits stay
      break;
    case FatType::Fat16:
      bytes[0] = static_cast<std::uint8_t>(value);
      bytes[1] = static_cast<std::uint8_t>(value >> 8);
      break;
    case FatType::Fat12:
      // The neighbour's half byte stays.
      if ((cluster & 1) != 0) {
        bytes[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | ((value << 4) & 0xF0));
        bytes[1] = static_cast<std::uint8_t>(value >> 4);
      } else {
        bytes[0] = static_cast<std::uint8_t>(value);
        bytes[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
      }
      break;
  }
  for (std::uint32_t copy = 0; copy < geometry_.numberOfFats; ++copy) {
    // On an unmirrored volume only the active FAT is written.
    if (!geometry_.mirrored && copy != geometry_.activeFat) continue;
    if (NTSTATUS s = image_.Write(geometry_.FatOffset(copy) + at, bytes, width); NtError(s)) return s;
  }
  // The cache takes the new bytes only after every write has succeeded.
  std::copy(bytes, bytes + width, p);
  return STATUS_SUCCESS;
}

std::uint64_t FatTable::EntryOffset(std::uint32_t cluster) const {
  return geometry_.type == FatType::Fat12 ? std::uint64_t{cluster} * 3 / 2
                                          : std::uint64_t{cluster} * (geometry_.type == FatType::Fat32 ? 4 : 2);
}

std::uint32_t FatTable::EndOfChain() const {
  switch (geometry_.type) {
    case FatType::Fat32:
      return 0x0FFFFFFFu;
    case FatType::Fat16:
      return 0xFFFFu;
    case FatType::Fat12:
      return 0x0FFFu;
  }
  return 0xFFFFu;
}

bool FatTable::IsEndOfChain(std::uint32_t value) const {
  switch (geometry_.type) {
    case FatType::Fat32:
      return value >= 0x0FFFFFF8u;
    case FatType::Fat16:
      return value >= 0xFFF8u;
    case FatType::Fat12:
      return value >= 0x0FF8u;
  }
  return false;
}

NTSTATUS FatTable::CountFreeClusters(std::uint64_t& free) {
  free = 0;
  // The comparison uses cluster - 2, so the loop covers clusters 2 to clusterCount + 1.
  for (std::uint32_t cluster = 2; cluster - 2 < geometry_.clusterCount; ++cluster) {
    std::uint32_t value = 0;
    if (NTSTATUS s = Entry(cluster, value); NtError(s)) return s;
    if (value == 0) ++free;
  }
  return STATUS_SUCCESS;
}

NTSTATUS FatTable::ReadChain(std::uint32_t first, std::vector<std::uint32_t>& clusters) {
  clusters.clear();
  if (first == 0) return STATUS_SUCCESS;
  std::uint32_t cluster = first;
  // A chain cannot hold more clusters than the volume has; 5, 6, 5 on a 100-cluster volume stops
  // after 100 entries.
  while (clusters.size() < geometry_.clusterCount) {
    if (!geometry_.ValidCluster(cluster)) return STATUS_DISK_CORRUPT_ERROR;
    clusters.push_back(cluster);
    std::uint32_t next = 0;
    if (NTSTATUS s = Entry(cluster, next); NtError(s)) return s;
    if (IsEndOfChain(next)) return STATUS_SUCCESS;
    cluster = next;
  }
  return STATUS_DISK_CORRUPT_ERROR;  // longer than the volume: the chain loops
}

NTSTATUS FatTable::AllocateChain(std::uint32_t count, std::uint32_t hint, std::vector<std::uint32_t>& clusters) {
  clusters.clear();
  std::uint32_t start = lastAllocated_ != 0 ? lastAllocated_ : hint;
  if (!geometry_.ValidCluster(start)) start = 2;
  for (std::uint32_t step = 0; step < geometry_.clusterCount && clusters.size() < count; ++step) {
    // The search wraps past the last cluster: with 10 clusters and a start of 9 it visits 9, 10,
    // 11, 2 and on, each cluster at most once.
    const std::uint32_t cluster = 2 + (start - 2 + step) % geometry_.clusterCount;
    std::uint32_t value = 0;
    if (NTSTATUS s = Entry(cluster, value); NtError(s)) return s;
    if (value == 0) clusters.push_back(cluster);
  }
  // When too few clusters are free, nothing is linked.
  if (clusters.size() < count) {
    clusters.clear();
    return STATUS_DISK_FULL;
  }
  // The end first, so that every cluster is taken before anything leads to it.
  for (std::size_t i = clusters.size(); i-- > 0;) {
    NTSTATUS s = i + 1 == clusters.size() ? MarkEndOfChain(clusters[i]) : Link(clusters[i], clusters[i + 1]);
    if (NtError(s)) return s;
  }
  // Kept for the next allocation and for the FSInfo next-free field; a count of 0 leaves it
  // unchanged.
  if (!clusters.empty()) lastAllocated_ = clusters.back();
  return STATUS_SUCCESS;
}

NTSTATUS FatTable::FreeChain(const std::vector<std::uint32_t>& clusters) {
  for (std::uint32_t cluster : clusters) {
    // Stops at the first entry that fails, and the clusters before it stay freed.
    if (NTSTATUS s = SetEntry(cluster, 0); NtError(s)) return s;
  }
  return STATUS_SUCCESS;
}

}  // namespace vh::fat
