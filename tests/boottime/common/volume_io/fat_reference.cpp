#include "fat_reference.h"

#include "temp_machine.h"

FatReference ReadFatReference(const std::string& image, int fatBits) {
  const std::string bytes = vhtest::ReadFileBytes(image);
  auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at))); };
  auto u16 = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };

  FatReference ref;
  ref.bytesPerSector = u16(11);
  ref.sectorsPerCluster = byte(13);
  const std::uint32_t reserved = u16(14);
  const std::uint32_t fats = byte(16);
  const std::uint32_t rootEntries = u16(17);
  const std::uint32_t totalSectors = u16(19) != 0 ? u16(19) : u32(32);
  const std::uint32_t sectorsPerFat = u16(22) != 0 ? u16(22) : u32(36);
  const std::uint32_t rootSectors = (rootEntries * 32 + ref.bytesPerSector - 1) / ref.bytesPerSector;
  const std::uint32_t dataSector = reserved + fats * sectorsPerFat + rootSectors;
  ref.firstDataByte = std::uint64_t{dataSector} * ref.bytesPerSector;
  ref.clusterCount = (totalSectors - dataSector) / ref.sectorsPerCluster;

  const std::size_t fat = std::size_t{reserved} * ref.bytesPerSector;
  for (std::uint32_t lcn = 0; lcn < ref.clusterCount; ++lcn) {
    const std::uint32_t cluster = lcn + 2;
    const std::uint32_t entry = fatBits == 16 ? u16(fat + cluster * 2) : u32(fat + cluster * 4) & 0x0FFFFFFF;
    ref.inUse.push_back(entry != 0);
    if (entry == 0) ++ref.freeClusters;
  }
  return ref;
}
