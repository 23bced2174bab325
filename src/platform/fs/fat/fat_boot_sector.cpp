/*
 * Checks that a sector is a FAT boot sector and fills a FatGeometry from its little-endian fields,
 * refusing figures that cannot describe a volume of imageBytes. Fields are read first, then
 * checked, then the derived layout (root directory, first data sector, cluster count) is computed
 * from them. The FAT type follows from the 16-bit sectors-per-FAT field and the cluster count, and
 * the FAT's size is checked last against that type.
 */
#include "fs/fat/fat_boot_sector.h"

#include <cstring>

namespace vh::fat {
namespace {

std::uint32_t Le16(const std::uint8_t* p, std::size_t at) {
  return static_cast<std::uint32_t>(p[at] | (p[at + 1] << 8));
}
// Example: the bytes 00 02 00 00 read as 0x200, that is 512.
std::uint32_t Le32(const std::uint8_t* p, std::size_t at) { return Le16(p, at) | (Le16(p, at + 2) << 16); }

// Zero is excluded, so a sectors-per-cluster byte of 0 counts as damaged.
bool IsPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// A jump instruction and the boot signature, and not another file system
// that uses the same frame (NTFS, exFAT name themselves in the OEM field).
bool ClaimsFat(const std::uint8_t* s) {
  bool jump = (s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9;
  bool signature = s[510] == 0x55 && s[511] == 0xAA;
  bool other = std::memcmp(s + 3, "NTFS    ", 8) == 0 || std::memcmp(s + 3, "EXFAT   ", 8) == 0;
  return jump && signature && !other;
}

constexpr std::uint32_t kFat12Clusters = 4087;      // below this, 12-bit entries
constexpr std::uint32_t kFat16MaxClusters = 65524;  // cluster numbers up to 0xFFF5
constexpr std::uint32_t kFat32MaxClusters = 0x0FFFFFF5u - 2;
constexpr std::uint32_t kLargestCluster = 64 * 1024;
constexpr std::uint8_t kExtendedBootSignature = 0x29;

}  // namespace

BootSectorVerdict ReadBootSector(const std::uint8_t* s, std::uint64_t imageBytes, FatGeometry& g) {
  if (!ClaimsFat(s)) return BootSectorVerdict::NotFat;
  // g is reset only after the claim, so a NotFat verdict leaves it untouched, while Damaged leaves
  // it partly filled.
  g = FatGeometry{};
  g.bytesPerSector = Le16(s, 0x0B);
  g.sectorsPerCluster = s[0x0D];
  g.reservedSectors = Le16(s, 0x0E);
  g.numberOfFats = s[0x10];
  g.rootEntries = Le16(s, 0x11);
  // A 16-bit total of 0 means the count is held in the 32-bit field.
  g.totalSectors = Le16(s, 0x13) != 0 ? Le16(s, 0x13) : Le32(s, 0x20);
  const std::uint32_t media = s[0x15];
  const std::uint32_t sectorsPerFat16 = Le16(s, 0x16);
  const bool fat32 = sectorsPerFat16 == 0;
  g.sectorsPerFat = fat32 ? Le32(s, 0x24) : sectorsPerFat16;

  const std::uint32_t bps = g.bytesPerSector;
  if (bps < 512 || bps > 4096 || !IsPowerOfTwo(bps)) return BootSectorVerdict::Damaged;
  // Example: 4096-byte sectors with 32 sectors per cluster make 128 KiB and are refused.
  if (!IsPowerOfTwo(g.sectorsPerCluster) || g.BytesPerCluster() > kLargestCluster) return BootSectorVerdict::Damaged;
  if (g.reservedSectors == 0 || g.numberOfFats == 0 || g.totalSectors == 0 || g.sectorsPerFat == 0) {
    return BootSectorVerdict::Damaged;
  }
  if (media != 0xF0 && media < 0xF8) return BootSectorVerdict::Damaged;
  // FAT32 must report no fixed root entries, and FAT12/16 must report some.
  if (fat32 != (g.rootEntries == 0)) return BootSectorVerdict::Damaged;

  // Example: 512 root entries of 32 bytes on 512-byte sectors take 32 sectors.
  g.rootDirSectors = (g.rootEntries * 32 + bps - 1) / bps;
  // Widened to 64 bits so that the FAT count times the sectors per FAT cannot overflow.
  g.rootDirSector = g.reservedSectors + std::uint64_t{g.numberOfFats} * g.sectorsPerFat;
  g.firstDataSector = g.rootDirSector + g.rootDirSectors;
  // Metadata that reaches the end of the volume leaves no data area.
  if (g.firstDataSector >= g.totalSectors) return BootSectorVerdict::Damaged;
  const std::uint64_t clusters = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
  if (clusters == 0 || clusters > kFat32MaxClusters) return BootSectorVerdict::Damaged;
  g.clusterCount = static_cast<std::uint32_t>(clusters);
  // Checked against the image size so that every sector the geometry names lies inside the image.
  if (g.totalSectors > imageBytes / bps) return BootSectorVerdict::Damaged;  // the image is cut short

  if (fat32) {
    g.type = FatType::Fat32;
    const std::uint32_t extendedFlags = Le16(s, 0x28);
    g.mirrored = (extendedFlags & 0x80) == 0;
    if (!g.mirrored) g.activeFat = extendedFlags & 0x0F;  // mirroring off: one FAT in use
    // With mirroring on activeFat stays 0; with it off, the chosen copy must exist.
    if (g.activeFat >= g.numberOfFats) return BootSectorVerdict::Damaged;
    g.rootCluster = Le32(s, 0x2C);
    if (!g.ValidCluster(g.rootCluster)) return BootSectorVerdict::Damaged;
    const std::uint32_t fsInfo = Le16(s, 0x30);
    // Values of 0 or 0xFFFF, or ones outside the reserved area, leave fsInfoSector at 0, meaning
    // none.
    if (fsInfo != 0 && fsInfo != 0xFFFF && fsInfo < g.reservedSectors) g.fsInfoSector = fsInfo;
    if (s[0x42] == kExtendedBootSignature) g.serialNumber = Le32(s, 0x43);
  } else {
    // Example: 4086 clusters give FAT12, 4087 give FAT16.
    g.type = g.clusterCount < kFat12Clusters ? FatType::Fat12 : FatType::Fat16;
    if (g.type == FatType::Fat16 && g.clusterCount > kFat16MaxClusters) return BootSectorVerdict::Damaged;
    if (s[0x26] == kExtendedBootSignature) g.serialNumber = Le32(s, 0x27);
  }
  // The FAT must have an entry for every cluster.
  if (g.FatBytes() < g.FatBytesFor(std::uint64_t{g.clusterCount} + 2)) {
    return BootSectorVerdict::Damaged;
  }
  return BootSectorVerdict::Valid;
}

}  // namespace vh::fat
