// A FAT16 or FAT32 image read by the tests' own plain code, independently of
// the FAT driver: the layout and which data clusters the FAT marks in use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FatReference {
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint64_t firstDataByte = 0;  // byte offset of LCN 0 (data cluster 2)
  std::uint32_t clusterCount = 0;
  std::uint32_t freeClusters = 0;
  std::vector<bool> inUse;  // by LCN

  std::uint32_t bytesPerCluster() const { return bytesPerSector * sectorsPerCluster; }
};

// fatBits: 16 or 32, as the image was made.
FatReference ReadFatReference(const std::string& image, int fatBits);
