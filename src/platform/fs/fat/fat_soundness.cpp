#include "fs/fat/fat_soundness.h"

#include <cstdint>
#include <vector>

namespace vh::fat {
namespace {

// How many chains of the tree reach each cluster (counted up to 2), and the
// chain that reached it last, so that a chain that loops stops at its repeat.
class ChainClaims {
 public:
  explicit ChainClaims(const FatGeometry& geometry)
      : geometry_(geometry), count_(std::size_t{geometry.clusterCount} + 2, 0),
        lastChain_(std::size_t{geometry.clusterCount} + 2, 0) {}

  // Claims the chain from `first` as far as it leads on the volume. True when
  // `first` was reached by no chain before.
  NTSTATUS Claim(FatTable& fat, std::uint32_t first, bool& firstTime) {
    firstTime = geometry_.ValidCluster(first) && count_[first] == 0;
    ++chains_;
    for (std::uint32_t cluster = first; geometry_.ValidCluster(cluster) && lastChain_[cluster] != chains_;) {
      lastChain_[cluster] = chains_;
      if (count_[cluster] < 2) ++count_[cluster];
      std::uint32_t next = 0;
      if (NTSTATUS s = fat.Entry(cluster, next); NtError(s)) return s;
      if (fat.IsEndOfChain(next)) break;
      cluster = next;
    }
    return STATUS_SUCCESS;
  }
  bool Shared(std::uint32_t cluster) const { return count_[cluster] > 1; }

 private:
  const FatGeometry& geometry_;
  std::vector<std::uint8_t> count_;
  std::vector<std::uint32_t> lastChain_;
  std::uint32_t chains_ = 0;
};

// Every chain of the tree claimed: the FAT32 root's, then each directory's entries.
NTSTATUS ClaimTree(const FatVolume& volume, FatTable& fat, ChainClaims& claims) {
  const FatGeometry& g = volume.geometry;
  bool firstTime = false;
  if (g.type == FatType::Fat32) {
    if (NTSTATUS s = claims.Claim(fat, g.rootCluster, firstTime); NtError(s)) return s;
  }
  std::vector<std::uint32_t> pending{0};
  while (!pending.empty()) {
    FatDirectory directory;
    if (NTSTATUS s = directory.Load(volume, fat, pending.back()); NtError(s)) return s;
    pending.pop_back();
    for (const DirectoryEntry& e : directory.Entries()) {
      if (e.firstCluster == 0) continue;
      if (NTSTATUS s = claims.Claim(fat, e.firstCluster, firstTime); NtError(s)) return s;
      // A directory reached twice is read once: a tree that leads back to itself ends there.
      if (e.IsDirectory() && firstTime) pending.push_back(e.firstCluster);
    }
  }
  return STATUS_SUCCESS;
}

NTSTATUS CheckOwnChain(FatTable& fat, const ChainClaims& claims, std::uint32_t first) {
  std::vector<std::uint32_t> clusters;
  if (NTSTATUS s = fat.ReadChain(first, clusters); NtError(s)) return s;
  for (std::uint32_t cluster : clusters) {
    if (claims.Shared(cluster)) return STATUS_DISK_CORRUPT_ERROR;
  }
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CheckDeletionSound(const FatVolume& volume, FatTable& fat, const FatEntry& entry) {
  const FatGeometry& g = volume.geometry;
  ChainClaims claims(g);
  if (NtError(ClaimTree(volume, fat, claims))) return STATUS_DISK_CORRUPT_ERROR;
  const std::uint32_t directory = entry.directory == 0 && g.type == FatType::Fat32 ? g.rootCluster : entry.directory;
  if (NtError(CheckOwnChain(fat, claims, directory))) return STATUS_DISK_CORRUPT_ERROR;
  return CheckOwnChain(fat, claims, entry.entry.firstCluster);
}

}  // namespace vh::fat
