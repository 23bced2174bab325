/*
 * Reads the boot sector of a FAT16 or FAT32 image straight from the file and uses the layout it
 * finds to read and change FAT entries and root directory entries in place. The constructor works
 * out every offset once; Entry and SetEntry use the FAT position, while FirstCluster and
 * SetFirstCluster scan the root for an 11-byte short name. Each call opens the image file again,
 * so its writes are flushed as soon as the stream closes.
 */
#include "fat_raw_damage.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace vhtest::fatdriver {
namespace {

std::vector<unsigned char> ReadAt(const std::string& image, std::uint64_t offset, std::size_t length) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  // The vector starts zeroed, so a read that fails or falls short leaves zeros in the missing
  // part.
  std::vector<unsigned char> bytes(length);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  return bytes;
}

void WriteAt(const std::string& image, std::uint64_t offset, const std::vector<unsigned char>& bytes) {
  // Opened for input as well as output, so the file is not truncated and only the given bytes
  // change.
  std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian: the bytes 0x00, 0x02 at offset 11 give 0x0200, which is 512.
std::uint32_t Le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

}  // namespace

RawFat::RawFat(const std::string& image) : image_(image) {
  const auto boot = ReadAt(image, 0, 512);
  bytesPerSector_ = Le(boot, 11, 2);
  sectorsPerCluster_ = boot[13];
  const std::uint32_t reserved = Le(boot, 14, 2);
  fats_ = boot[16];
  const std::uint32_t rootEntries = Le(boot, 17, 2);
  // The 16-bit total at offset 19 is zero on large volumes, and the 32-bit total at offset 32
  // holds the count instead.
  const std::uint32_t total = Le(boot, 19, 2) != 0 ? Le(boot, 19, 2) : Le(boot, 32, 4);
  // A zero 16-bit sectors-per-FAT field marks FAT32, whose size is then read from offset 36.
  fat32_ = Le(boot, 22, 2) == 0;
  const std::uint32_t fatSectors = fat32_ ? Le(boot, 36, 4) : Le(boot, 22, 2);
  fatOffset_ = std::uint64_t{reserved} * bytesPerSector_;
  fatBytes_ = std::uint64_t{fatSectors} * bytesPerSector_;
  const std::uint64_t rootSector = reserved + std::uint64_t{fats_} * fatSectors;
  // The root is rounded up to whole sectors: 512 entries of 32 bytes each make 32 sectors of 512
  // bytes; on FAT32 the entry count is 0, which gives 0 sectors.
  const std::uint32_t rootSectors = (rootEntries * 32 + bytesPerSector_ - 1) / bytesPerSector_;
  const std::uint64_t dataSector = rootSector + rootSectors;
  clusterCount_ = static_cast<std::uint32_t>((total - dataSector) / sectorsPerCluster_);
  if (fat32_) {
    const std::uint32_t rootCluster = Le(boot, 44, 4);
    // Cluster numbers start at 2, so cluster n lies n-2 clusters past the start of the data area.
    rootOffset_ = (dataSector + std::uint64_t{rootCluster - 2} * sectorsPerCluster_) * bytesPerSector_;
    // On FAT32 only the root's first cluster is scanned.
    rootBytes_ = sectorsPerCluster_ * bytesPerSector_;
  } else {
    rootOffset_ = rootSector * bytesPerSector_;
    rootBytes_ = rootEntries * 32;
  }
}

std::uint32_t RawFat::Entry(std::uint32_t cluster) const {
  const int width = fat32_ ? 4 : 2;
  // Only the low 28 bits count; on FAT16 the two bytes read never reach the mask.
  return Le(ReadAt(image_, fatOffset_ + std::uint64_t{cluster} * width, static_cast<std::size_t>(width)), 0, width) &
         0x0FFFFFFFu;
}

void RawFat::SetEntry(std::uint32_t cluster, std::uint32_t value) const {
  const int width = fat32_ ? 4 : 2;
  std::vector<unsigned char> bytes;
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
  // Each FAT copy lies fatBytes_ after the one before it, and all of them get the same bytes.
  for (std::uint32_t copy = 0; copy < fats_; ++copy) {
    WriteAt(image_, fatOffset_ + copy * fatBytes_ + std::uint64_t{cluster} * static_cast<unsigned>(width), bytes);
  }
}

std::uint64_t RawFat::RootEntryOffset(const std::string& shortName) const {
  const auto root = ReadAt(image_, rootOffset_, rootBytes_);
  for (std::size_t at = 0; at + 32 <= root.size(); at += 32) {
    if (std::string(root.begin() + static_cast<std::ptrdiff_t>(at),
                    root.begin() + static_cast<std::ptrdiff_t>(at) + 11) == shortName) {
      return rootOffset_ + at;
    }
  }
  throw std::runtime_error("no root entry " + shortName);
}

std::uint32_t RawFat::FirstCluster(const std::string& shortName) const {
  const auto entry = ReadAt(image_, RootEntryOffset(shortName), 32);
  // The high 16 bits of the cluster number are kept at offset 20.
  return Le(entry, 26, 2) | (Le(entry, 20, 2) << 16);
}

void RawFat::SetFirstCluster(const std::string& shortName, std::uint32_t cluster) const {
  const std::uint64_t at = RootEntryOffset(shortName);
  WriteAt(image_, at + 26, {static_cast<unsigned char>(cluster), static_cast<unsigned char>(cluster >> 8)});
  WriteAt(image_, at + 20, {static_cast<unsigned char>(cluster >> 16), static_cast<unsigned char>(cluster >> 24)});
}

}  // namespace vhtest::fatdriver
