/*
 * Reads a FAT image with its own byte-level code, so tests get a view of its layout and FAT
 * entries that does not depend on the driver. ReadFatReference parses the boot sector, works out
 * where the data area starts and how many clusters it holds, then reads the first FAT copy to mark
 * each data cluster in use or free. The other two functions take that FatReference as given, so
 * its reservedSectors, sectorsPerFat and fatBits must already be filled. FatCopyBytes finds a FAT
 * copy from those fields, and EntryIn decodes its 16- or 32-bit entries.
 */
#include "fat_reference.h"

#include <stdexcept>

#include "temp_machine.h"

namespace {

// Only the boot sector and the FAT copies are read: the images run to tens of mebibytes.
std::string FatCopyBytes(const std::string& image, const FatReference& ref, int copy) {
  // The size of one FAT copy in bytes. Copy n starts n copies after the reserved sectors.
  const std::uint64_t fatBytes = std::uint64_t{ref.sectorsPerFat} * ref.bytesPerSector;
  return vhtest::ReadFileRange(image, std::uint64_t{ref.reservedSectors} * ref.bytesPerSector + copy * fatBytes,
                               static_cast<std::size_t>(fatBytes));
}

std::uint32_t Little(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  // Bytes are taken from the highest one down, so the first byte ends up least significant. For
  // example, 0x34 0x12 with width 2 gives 0x1234. bytes.at throws std::out_of_range past the end
  // of the string.
  for (std::size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// The entry of a cluster in one FAT copy's bytes.
std::uint32_t EntryIn(const std::string& fat, const FatReference& ref, std::uint32_t cluster) {
  const std::size_t width = ref.fatBits == 16 ? 2 : 4;
  const std::uint32_t value = Little(fat, cluster * width, width);
  // FAT32 entries keep only their low 28 bits.
  return ref.fatBits == 16 ? value : value & 0x0FFFFFFF;
}

}  // namespace

FatReference ReadFatReference(const std::string& image, int fatBits) {
  // The fields read below are the standard BPB offsets: bytes per sector at 11, sectors per
  // cluster at 13, reserved sectors at 14, FAT count at 16 and root entries at 17.
  const std::string boot = vhtest::ReadFileRange(image, 0, 512);
  auto byte = [&](std::size_t at) { return Little(boot, at, 1); };
  auto u16 = [&](std::size_t at) { return Little(boot, at, 2); };
  auto u32 = [&](std::size_t at) { return Little(boot, at, 4); };

  FatReference ref;
  ref.fatBits = fatBits;
  ref.bytesPerSector = u16(11);
  ref.sectorsPerCluster = byte(13);
  const std::uint32_t reserved = u16(14);
  const std::uint32_t fats = byte(16);
  const std::uint32_t rootEntries = u16(17);
  // A zero 16-bit count means the volume is too large for it, so the 32-bit field is read instead.
  // The same fallback is used for the FAT size at 22 and 36.
  const std::uint32_t totalSectors = u16(19) != 0 ? u16(19) : u32(32);
  const std::uint32_t sectorsPerFat = u16(22) != 0 ? u16(22) : u32(36);
  // The root directory size is rounded up to whole sectors: 512 entries of 32 bytes with 512-byte
  // sectors give 32 sectors. FAT32 has 0 root entries and so 0 sectors here.
  const std::uint32_t rootSectors = (rootEntries * 32 + ref.bytesPerSector - 1) / ref.bytesPerSector;
  const std::uint32_t dataSector = reserved + fats * sectorsPerFat + rootSectors;
  ref.firstDataByte = std::uint64_t{dataSector} * ref.bytesPerSector;
  // Integer division drops any partial cluster left at the end of the volume.
  ref.clusterCount = (totalSectors - dataSector) / ref.sectorsPerCluster;
  ref.reservedSectors = reserved;
  ref.sectorsPerFat = sectorsPerFat;

  const std::string fat = FatCopyBytes(image, ref, 0);
  for (std::uint32_t lcn = 0; lcn < ref.clusterCount; ++lcn) {
    // LCN 0 is FAT cluster 2, because clusters 0 and 1 are reserved entries.
    const std::uint32_t cluster = lcn + 2;
    std::uint32_t entry = 0;
    if (fatBits == 12) {
      // FAT12 packs two 12-bit entries into 3 bytes. Cluster 3 starts at byte 4 and, being odd,
      // takes the high 12 bits of that pair. Cluster 2 starts at byte 3 and takes the low 12 bits.
      const std::uint32_t pair = Little(fat, cluster * 3 / 2, 2);
      entry = (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
    } else {
      entry = fatBits == 16 ? Little(fat, cluster * 2, 2) : Little(fat, cluster * 4, 4) & 0x0FFFFFFF;
    }
    // Any nonzero entry counts as in use, including chain ends and bad-cluster marks.
    ref.inUse.push_back(entry != 0);
    if (entry == 0) ++ref.freeClusters;
  }
  return ref;
}

std::vector<std::uint32_t> ReferenceFatEntries(const std::string& image, const FatReference& ref, int copy,
                                               const std::vector<std::uint32_t>& clusters) {
  const std::string fat = FatCopyBytes(image, ref, copy);
  std::vector<std::uint32_t> entries;
  for (std::uint32_t cluster : clusters) entries.push_back(EntryIn(fat, ref, cluster));
  return entries;
}

std::vector<ReferenceRun> ReferenceChainRuns(const std::string& image, const FatReference& ref,
                                             std::uint32_t firstCluster) {
  const std::string fat = FatCopyBytes(image, ref, 0);
  // Entries at or above this value end a chain.
  const std::uint32_t end = ref.fatBits == 16 ? 0xFFF8 : 0x0FFFFFF8;
  std::vector<ReferenceRun> runs;
  std::uint32_t cluster = firstCluster;
  for (std::uint32_t steps = 0;; ++steps) {
    // A chain can never have more clusters than the volume. A step count beyond clusterCount
    // therefore means it loops.
    if (cluster < 2 || cluster >= ref.clusterCount + 2 || steps > ref.clusterCount) {
      throw std::runtime_error("the chain leaves the volume or loops");
    }
    const std::int64_t lcn = cluster - 2;
    // Consecutive clusters merge into one run. For example, chain 5 → 6 → 9 gives runs {3, 2} and
    // {7, 1}.
    if (!runs.empty() && runs.back().lcn + runs.back().clusters == lcn) {
      ++runs.back().clusters;
    } else {
      runs.push_back({lcn, 1});
    }
    const std::uint32_t next = EntryIn(fat, ref, cluster);
    if (next == 0) throw std::runtime_error("the chain runs into a free entry");
    // Values between the last cluster and this end mark, such as 0xFFF7 on FAT16, are followed as
    // clusters. The range check on the next step then throws.
    if (next >= end) return runs;
    cluster = next;
  }
}
