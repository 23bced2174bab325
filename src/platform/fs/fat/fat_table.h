// The entries of a FAT volume's file allocation table (the copy in use), read
// from the image in blocks as they are asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/fat/fat_boot_sector.h"
#include "fs/fat/fat_image.h"

namespace vh::fat {

class FatTable {
 public:
  FatTable(const FatImage& image, const FatGeometry& geometry) : image_(image), geometry_(geometry) {}

  // The entry of a cluster number below clusterCount + 2; FAT32 entries
  // without their four reserved top bits. 0 means free.
  NTSTATUS Entry(std::uint32_t cluster, std::uint32_t& value);
  bool IsEndOfChain(std::uint32_t value) const;
  // The clusters whose entry is 0.
  NTSTATUS CountFreeClusters(std::uint64_t& free);

 private:
  static constexpr std::uint64_t kBlockBytes = 64 * 1024;

  const FatImage& image_;
  const FatGeometry& geometry_;
  std::vector<std::uint8_t> block_;
  std::uint64_t blockIndex_ = UINT64_MAX;
};

}  // namespace vh::fat
