// The entries of a FAT volume's file allocation table, read from the copy in
// use in blocks as they are asked for, and written to every copy (to the
// copy in use alone when the volume turned mirroring off). Chains are read
// whole and checked before anything relies on them.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/fat/fat_boot_sector.h"
#include "fs/fat/fat_image.h"

namespace vh::fat {

class FatTable {
 public:
  FatTable(FatImage& image, const FatGeometry& geometry) : image_(image), geometry_(geometry) {}

  // The entry of a cluster number below clusterCount + 2; FAT32 entries
  // without their four reserved top bits. 0 means free. A 12-bit entry
  // shares a byte with its neighbour; the whole 12-bit FAT fits one block.
  NTSTATUS Entry(std::uint32_t cluster, std::uint32_t& value);
  bool IsEndOfChain(std::uint32_t value) const;
  // The clusters whose entry is 0.
  NTSTATUS CountFreeClusters(std::uint64_t& free);

  // The clusters of the chain that starts at `first`, in order; none for 0.
  // STATUS_DISK_CORRUPT_ERROR for a chain that leaves the volume, runs into
  // a free, bad or reserved entry, or loops.
  NTSTATUS ReadChain(std::uint32_t first, std::vector<std::uint32_t>& clusters);

  // Takes `count` free clusters, searching on from the last cluster taken
  // (or `hint`), and links them into a chain of their own that ends there:
  // reachable from nothing until the caller links it. STATUS_DISK_FULL, and
  // nothing written, when fewer are free.
  NTSTATUS AllocateChain(std::uint32_t count, std::uint32_t hint, std::vector<std::uint32_t>& clusters);
  // Points a cluster's entry at the next cluster of its chain.
  NTSTATUS Link(std::uint32_t cluster, std::uint32_t next) { return SetEntry(cluster, next); }
  NTSTATUS MarkEndOfChain(std::uint32_t cluster) { return SetEntry(cluster, EndOfChain()); }
  // Frees the clusters, first to last.
  NTSTATUS FreeChain(const std::vector<std::uint32_t>& clusters);
  // The last cluster AllocateChain took; 0 when none.
  std::uint32_t lastAllocated() const { return lastAllocated_; }

 private:
  static constexpr std::uint64_t kBlockBytes = 64 * 1024;

  std::uint32_t EndOfChain() const;
  NTSTATUS LoadBlock(std::uint64_t index);
  // Byte offset of a cluster's entry in the FAT.
  std::uint64_t EntryOffset(std::uint32_t cluster) const;
  NTSTATUS SetEntry(std::uint32_t cluster, std::uint32_t value);

  FatImage& image_;
  const FatGeometry& geometry_;
  std::vector<std::uint8_t> block_;
  std::uint64_t blockIndex_ = UINT64_MAX;
  std::uint32_t lastAllocated_ = 0;
};

}  // namespace vh::fat
