/*
 * Parses a boot sector into a FatGeometry. It reads the little-endian parameter fields, rejects
 * impossible figures, and works out where the root directory and the data area begin. It then
 * picks FAT16 or FAT32 from the computed cluster count. Each rejection returns nullopt with a
 * reason in why, which the caller wraps in its own message.
 */
#include "fat_geometry.h"

namespace vh::fat {
namespace {

std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

constexpr std::uint32_t kFat12Limit = 4085;   // fewer clusters: FAT12
constexpr std::uint32_t kFat16Limit = 65525;  // fewer clusters: FAT16, else FAT32
constexpr std::uint32_t kDirEntryBytes = 32;

}  // namespace

std::optional<FatGeometry> ReadGeometry(std::span<const std::uint8_t> boot, std::string& why) {
  if (boot.size() < 512 || boot[510] != 0x55 || boot[511] != 0xAA) {
    why = "the boot sector has no boot signature";
    return std::nullopt;
  }
  FatGeometry g;
  g.bytesPerSector = Le16(boot, 11);
  g.sectorsPerCluster = boot[13];
  g.reservedSectors = Le16(boot, 14);
  g.fatCount = boot[16];
  g.rootEntries = Le16(boot, 17);
  g.totalSectors = Le16(boot, 19);
  // A zero 16-bit total means the 32-bit total at offset 32 holds the count.
  if (g.totalSectors == 0) g.totalSectors = Le32(boot, 32);
  g.fatSectors = Le16(boot, 22);
  // A zero 16-bit FAT size marks the FAT32 layout, whose FAT size is at offset 36.
  const bool fat32Layout = g.fatSectors == 0;
  if (fat32Layout) g.fatSectors = Le32(boot, 36);
  if (!PowerOfTwo(g.bytesPerSector) || g.bytesPerSector < 512 || g.bytesPerSector > 4096 ||
      !PowerOfTwo(g.sectorsPerCluster) || g.reservedSectors == 0 || g.fatCount == 0 || g.fatSectors == 0 ||
      g.totalSectors == 0) {
    why = "the boot sector's figures describe no FAT volume";
    return std::nullopt;
  }
  g.clusterBytes = g.bytesPerSector * g.sectorsPerCluster;
  // Rounds up to whole sectors: 512 entries of 32 bytes on 512-byte sectors take 32 sectors, and
  // FAT32's 0 entries take none.
  const std::uint64_t rootSectors =
      (static_cast<std::uint64_t>(g.rootEntries) * kDirEntryBytes + g.bytesPerSector - 1) / g.bytesPerSector;
  const std::uint64_t firstData =
      g.reservedSectors + static_cast<std::uint64_t>(g.fatCount) * g.fatSectors + rootSectors;
  if (firstData >= g.totalSectors) {
    why = "the boot sector leaves no room for data";
    return std::nullopt;
  }
  // Division rounds down, so sectors at the end that make no whole cluster are not counted.
  const std::uint64_t clusters = (g.totalSectors - firstData) / g.sectorsPerCluster;
  if (clusters < kFat12Limit) {
    why = "a FAT12 volume (" + std::to_string(clusters) + " clusters)";
    return std::nullopt;
  }
  g.clusterCount = static_cast<std::uint32_t>(clusters);
  g.fatBits = clusters < kFat16Limit ? 16 : 32;
  // The layout the boot sector chose must agree with the width the cluster count demands, or
  // entries would be read at the wrong width.
  if (fat32Layout != (g.fatBits == 32)) {
    why = std::string(fat32Layout ? "a FAT32" : "a FAT16") + " layout with " + std::to_string(clusters) +
          " clusters, which make a " + (fat32Layout ? "FAT16" : "FAT32") + " volume (FAT32 takes 65525 or more)";
    return std::nullopt;
  }
  const std::uint64_t fatBytes = static_cast<std::uint64_t>(g.fatSectors) * g.bytesPerSector;
  // The FAT needs an entry for each data cluster plus the two reserved entries 0 and 1. For
  // example, 100 sectors of 512 bytes at 16 bits hold 25600 entries, enough for at most 25598
  // clusters.
  if (fatBytes * 8 / static_cast<std::uint64_t>(g.fatBits) < clusters + 2) {
    why = "the FAT is too small for the volume's clusters";
    return std::nullopt;
  }
  g.rootDirOffset = (g.reservedSectors + static_cast<std::uint64_t>(g.fatCount) * g.fatSectors) * g.bytesPerSector;
  g.dataOffset = firstData * g.bytesPerSector;
  if (g.fatBits == 32) {
    g.rootCluster = Le32(boot, 44);
    g.fsInfoSector = Le16(boot, 48);
    // 0xFFFF marks a missing FSInfo sector and is stored as 0, the value FatImage checks.
    if (g.fsInfoSector == 0xFFFF) g.fsInfoSector = 0;
  }
  return g;
}

}  // namespace vh::fat
