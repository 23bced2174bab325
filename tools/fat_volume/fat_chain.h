// A cluster chain followed through the FAT, and the contiguous pieces
// (extents) its clusters make. A chain ends well at an end-of-chain mark;
// it is broken when it leads to a free, bad or reserved entry or outside the
// volume, or loops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fat_image.h"

namespace vh::fat {

enum class ChainEnd { kComplete, kFreeEntry, kBadEntry, kOutside, kLoop };

struct Chain {
  std::vector<std::uint32_t> clusters;  // in file order, as far as they could be followed
  ChainEnd end = ChainEnd::kComplete;
  std::uint32_t brokenAt = 0;     // the cluster whose entry breaks the chain (or the first cluster, if outside)
  std::uint32_t brokenValue = 0;  // that entry's value
};

// Follows the chain from its first cluster, never further than the volume's count of clusters.
Chain FollowChain(const FatImage& image, std::uint32_t first);

// Why a chain is broken, as a phrase: "cluster 7 leads to cluster 0, which is free".
std::string DescribeBreak(const Chain& chain);

struct Extent {
  std::uint32_t first;
  std::uint32_t count;
};

// The chain's clusters as contiguous pieces, in file order.
std::vector<Extent> Extents(const std::vector<std::uint32_t>& clusters);

}  // namespace vh::fat
