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
  std::uint32_t reservedSectors = 0;
  std::uint32_t sectorsPerFat = 0;
  int fatBits = 16;

  std::uint32_t bytesPerCluster() const { return bytesPerSector * sectorsPerCluster; }
};

// fatBits: 12, 16 or 32, as the image was made (the entries and chains below: 16 or 32).
FatReference ReadFatReference(const std::string& image, int fatBits);

// The entries of FAT cluster numbers in FAT copy `copy` (FAT32: the low 28 bits).
std::vector<std::uint32_t> ReferenceFatEntries(const std::string& image, const FatReference& ref, int copy,
                                               const std::vector<std::uint32_t>& clusters);

// The runs (first LCN, cluster count) of the chain from a FAT cluster number,
// read from the first FAT copy; throws for a chain that leaves the volume,
// runs into a free entry or loops.
struct ReferenceRun {
  std::int64_t lcn;
  std::int64_t clusters;
  bool operator==(const ReferenceRun&) const = default;
};
std::vector<ReferenceRun> ReferenceChainRuns(const std::string& image, const FatReference& ref,
                                             std::uint32_t firstCluster);
