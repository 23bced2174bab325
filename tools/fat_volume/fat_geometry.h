// Where the parts of a FAT16 or FAT32 volume lie, read from its boot sector:
// reserved sectors, the FAT copies, the FAT16 root directory and the data
// area. The FAT width follows from the count of clusters, as the file
// system defines it, never from the label in the boot sector.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vh::fat {

struct FatGeometry {
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t clusterBytes = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint32_t fatSectors = 0;   // of one copy
  std::uint32_t rootEntries = 0;  // FAT16's fixed root directory; 0 on FAT32
  std::uint64_t totalSectors = 0;
  std::uint32_t clusterCount = 0;   // data clusters, numbered from 2
  int fatBits = 0;                  // 16 or 32
  std::uint32_t rootCluster = 0;    // FAT32's root directory chain; 0 on FAT16
  std::uint32_t fsInfoSector = 0;   // FAT32 only; 0 when there is none
  std::uint64_t rootDirOffset = 0;  // byte offset of FAT16's root directory
  std::uint64_t dataOffset = 0;     // byte offset of cluster 2

  std::uint64_t FatOffset(std::uint32_t copy) const {
    return (static_cast<std::uint64_t>(reservedSectors) + static_cast<std::uint64_t>(copy) * fatSectors) *
           bytesPerSector;
  }
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return dataOffset + static_cast<std::uint64_t>(cluster - 2) * clusterBytes;
  }
  std::uint64_t VolumeBytes() const { return totalSectors * bytesPerSector; }
  // Cluster numbers that lie on the volume: 2 to clusterCount + 1.
  bool IsDataCluster(std::uint32_t cluster) const { return cluster >= 2 && cluster - 2 < clusterCount; }
};

// The geometry of the boot sector's 512 bytes, or nullopt with why set: no
// boot signature, impossible figures, a FAT12 volume, or a FAT too small for
// its clusters.
std::optional<FatGeometry> ReadGeometry(std::span<const std::uint8_t> bootSector, std::string& why);

}  // namespace vh::fat
