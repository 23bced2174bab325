// Damage done to a FAT image by hand, below any file system: a FAT entry set
// in every copy, a root directory entry's first cluster changed. The tests'
// own reading of the boot sector, apart from the driver's.
#pragma once

#include <cstdint>
#include <string>

namespace vhtest::fatdriver {

class RawFat {
 public:
  explicit RawFat(const std::string& image);

  std::uint32_t clusterCount() const { return clusterCount_; }
  std::uint32_t Entry(std::uint32_t cluster) const;
  // Writes the entry into every FAT copy.
  void SetEntry(std::uint32_t cluster, std::uint32_t value) const;
  // The first cluster of the root directory's short entry "NAME    EXT".
  std::uint32_t FirstCluster(const std::string& shortName) const;
  void SetFirstCluster(const std::string& shortName, std::uint32_t cluster) const;

 private:
  std::uint64_t RootEntryOffset(const std::string& shortName) const;

  std::string image_;
  bool fat32_ = false;
  std::uint32_t bytesPerSector_ = 0;
  std::uint32_t sectorsPerCluster_ = 0;
  std::uint64_t fatOffset_ = 0;
  std::uint64_t fatBytes_ = 0;
  std::uint32_t fats_ = 0;
  std::uint64_t rootOffset_ = 0;  // FAT16: the fixed root; FAT32: the root's first cluster
  std::uint32_t rootBytes_ = 0;
  std::uint32_t clusterCount_ = 0;
};

}  // namespace vhtest::fatdriver
