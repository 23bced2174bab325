// Damage done on purpose to a FAT image for the runs that must refuse it:
// FAT entries and directory entries overwritten in place, found through the
// tests' own reading of the FAT and fat-check's list of every chain.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fat_reference.h"
#include "fat_volume_runs.h"

namespace vhtest::e2e {

// A made image's layout and every path's chain, as the damage needs them.
class FatDamage {
 public:
  FatDamage(const std::string& image, int fatBits);

  // The FAT cluster numbers of a path's chain, in chain order.
  std::vector<std::uint32_t> Chain(const std::string& path) const;
  std::uint32_t EndOfChain() const { return ref_.fatBits == 16 ? 0xFFFFu : 0x0FFFFFFFu; }
  // The last cluster the FAT marks free.
  std::uint32_t LastFreeCluster() const;

  // A cluster's entry in one FAT copy (0 the first), or in both.
  void SetEntry(std::uint32_t cluster, std::uint32_t value) const;
  void SetEntryInCopy(int copy, std::uint32_t cluster, std::uint32_t value) const;
  // Overwrites bytes of the directory entry whose stored 8.3 name (11 bytes,
  // "FILE-1  BIN") is given, in a folder's clusters (not FAT16's root).
  void PatchEntry(const std::string& folder, const std::string& name11, std::size_t offset,
                  const std::vector<std::uint8_t>& bytes) const;
  // The entry's first cluster (low half at 26, FAT32's high half at 20).
  void PointEntryAt(const std::string& folder, const std::string& name11, std::uint32_t cluster) const;

  const FatReference& ref() const { return ref_; }

 private:
  void Write(std::uint64_t at, const std::vector<std::uint8_t>& bytes) const;

  std::string image_;
  FatReference ref_;
  std::map<std::string, std::vector<Piece>> pieces_;
};

std::vector<std::uint8_t> Le32(std::uint32_t value);

}  // namespace vhtest::e2e
