/*
 * FollowChain walks the entries of FAT copy 0 from a first cluster, gathering clusters until it
 * reaches an end-of-chain mark or a break, and records which cluster's entry broke the chain and
 * the value it held. DescribeBreak turns that record into a phrase for reports. Extents packs a
 * cluster list into runs of consecutive numbers.
 */
#include "fat_chain.h"

namespace vh::fat {

Chain FollowChain(const FatImage& image, std::uint32_t first) {
  const FatGeometry& g = image.geometry();
  Chain chain;
  // A first cluster off the volume gives an empty cluster list, with brokenAt and brokenValue both
  // set to it; DescribeBreak relies on the empty list to word this case.
  if (!g.IsDataCluster(first)) {
    chain.end = ChainEnd::kOutside;
    chain.brokenAt = first;
    chain.brokenValue = first;
    return chain;
  }
  std::uint32_t cluster = first;
  while (true) {
    chain.clusters.push_back(cluster);
    const std::uint32_t next = image.Entry(cluster);
    // An end-of-chain mark returns with end still kComplete.
    if (image.IsEndOfChain(next)) return chain;
    ChainEnd end = ChainEnd::kComplete;
    if (image.IsFree(next)) {
      end = ChainEnd::kFreeEntry;
    } else if (image.IsBad(next)) {
      end = ChainEnd::kBadEntry;
    } else if (!g.IsDataCluster(next)) {
      end = ChainEnd::kOutside;
    } else if (chain.clusters.size() > g.clusterCount) {
      end = ChainEnd::kLoop;
    }
    if (end != ChainEnd::kComplete) {
      chain.end = end;
      chain.brokenAt = cluster;
      chain.brokenValue = next;
      return chain;
    }
    cluster = next;
  }
}

std::string DescribeBreak(const Chain& chain) {
  const std::string at = "cluster " + std::to_string(chain.brokenAt);
  const std::string value = std::to_string(chain.brokenValue);
  switch (chain.end) {
    case ChainEnd::kComplete:
      return "the chain is whole";
    case ChainEnd::kFreeEntry:
      return at + " is free in the FAT but the chain holds it";
    case ChainEnd::kBadEntry:
      return at + " is marked bad but the chain holds it";
    case ChainEnd::kOutside:
      return chain.clusters.empty() ? "the first cluster " + value + " lies outside the volume"
                                    : at + " leads to " + value + ", outside the volume";
    case ChainEnd::kLoop:
      return "the chain loops";
  }
  return "?";
}

std::vector<Extent> Extents(const std::vector<std::uint32_t>& clusters) {
  std::vector<Extent> extents;
  for (std::uint32_t cluster : clusters) {
    // A cluster continuing the last run lengthens it, so {5,6,7,10} gives {5,3} and {10,1}; an
    // empty list gives no extents.
    if (!extents.empty() && extents.back().first + extents.back().count == cluster) {
      ++extents.back().count;
    } else {
      extents.push_back(Extent{cluster, 1});
    }
  }
  return extents;
}

}  // namespace vh::fat
