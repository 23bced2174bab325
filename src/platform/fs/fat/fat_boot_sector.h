// The layout of a FAT volume as its boot sector describes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vh::fat {

enum class FatType { Fat12, Fat16, Fat32 };

struct FatGeometry {
  FatType type = FatType::Fat16;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t numberOfFats = 0;
  std::uint32_t rootEntries = 0;  // the fixed root directory of FAT12/16
  std::uint32_t sectorsPerFat = 0;
  std::uint64_t totalSectors = 0;
  std::uint32_t activeFat = 0;    // the FAT copy in use
  std::uint32_t rootCluster = 0;  // FAT32
  std::uint32_t fsInfoSector = 0;  // FAT32; 0 when there is none
  bool mirrored = true;            // every FAT copy is written, not only the one in use
  std::uint32_t serialNumber = 0;
  std::uint64_t rootDirSector = 0;  // FAT12/16
  std::uint32_t rootDirSectors = 0;
  std::uint64_t firstDataSector = 0;
  std::uint32_t clusterCount = 0;  // data clusters, numbered from 2

  std::uint32_t BytesPerCluster() const { return bytesPerSector * sectorsPerCluster; }
  // The bytes of the FAT that hold the entries up to cluster number `clusters` (excluded).
  std::uint64_t FatBytesFor(std::uint64_t clusters) const {
    if (type == FatType::Fat12) return (clusters * 3 + 1) / 2;
    return clusters * (type == FatType::Fat32 ? 4 : 2);
  }
  std::uint64_t FatBytes() const { return std::uint64_t{sectorsPerFat} * bytesPerSector; }
  // Byte offset of the FAT copy in use.
  std::uint64_t ActiveFatOffset() const { return FatOffset(activeFat); }
  // Byte offset of a data cluster (2 .. clusterCount + 1).
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return (firstDataSector + std::uint64_t{cluster - 2} * sectorsPerCluster) * bytesPerSector;
  }
  bool ValidCluster(std::uint32_t cluster) const { return cluster >= 2 && cluster - 2 < clusterCount; }
  // Byte offset of FAT copy `copy`.
  std::uint64_t FatOffset(std::uint32_t copy) const {
    return (reservedSectors + std::uint64_t{copy} * sectorsPerFat) * bytesPerSector;
  }
};

inline constexpr std::size_t kBootSectorBytes = 512;

enum class BootSectorVerdict {
  NotFat,   // no FAT boot sector at all: another file system's volume
  Damaged,  // a FAT boot sector whose figures cannot describe a volume of imageBytes
  Valid,
};

// Reads the first kBootSectorBytes of a volume. The type follows the rule of
// the system's FAT file system: FAT32 when the 16-bit sectors-per-FAT field is
// 0, otherwise FAT12 below 4,087 clusters and FAT16 from there on.
BootSectorVerdict ReadBootSector(const std::uint8_t* sector, std::uint64_t imageBytes, FatGeometry& out);

}  // namespace vh::fat
