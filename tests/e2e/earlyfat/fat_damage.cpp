/*
 * Finds and overwrites FAT and directory-entry bytes in place in a FAT16 or FAT32 image. The
 * constructor reads the FAT layout and each path's cluster runs once, and every later lookup uses
 * that snapshot, even after writes change the image.
 */
#include "fat_damage.h"

#include <fstream>
#include <stdexcept>

#include "temp_folder.h"

namespace vhtest::e2e {

// Little-endian byte order, lowest byte first: 0x12345678 gives 78 56 34 12.
std::vector<std::uint8_t> Le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

FatDamage::FatDamage(const std::string& image, int fatBits)
    : image_(image), ref_(ReadFatReference(image, fatBits)), pieces_(ReadPieces(image)) {}

// Expands each stored run of consecutive clusters: a run {first 10, count 3} gives 10, 11, 12.
std::vector<std::uint32_t> FatDamage::Chain(const std::string& path) const {
  const auto found = pieces_.find(path);
  if (found == pieces_.end()) throw std::runtime_error(path + " has no clusters on " + image_);
  std::vector<std::uint32_t> clusters;
  for (const Piece& piece : found->second) {
    for (std::uint32_t i = 0; i < piece.count; ++i) clusters.push_back(piece.first + i);
  }
  return clusters;
}

std::uint32_t FatDamage::LastFreeCluster() const {
  // Scans downward from the highest index; inUse is indexed from 0, so index 99 gives FAT cluster
  // 101.
  for (std::uint32_t lcn = ref_.clusterCount; lcn-- > 0;) {
    if (!ref_.inUse[lcn]) return lcn + 2;
  }
  throw std::runtime_error(image_ + " has no free cluster");
}

void FatDamage::Write(std::uint64_t at, const std::vector<std::uint8_t>& bytes) const {
  // Opening with both in and out keeps the file from being truncated.
  std::fstream file(image_, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + image_);
}

void FatDamage::SetEntryInCopy(int copy, std::uint32_t cluster, std::uint32_t value) const {
  // Truncating the little-endian bytes keeps the low half on FAT16, so 0x0FFFFFFF becomes FF FF.
  const std::uint32_t width = ref_.fatBits == 16 ? 2 : 4;
  std::vector<std::uint8_t> bytes = Le32(value);
  bytes.resize(width);
  // Copy 1 starts sectorsPerFat sectors after copy 0. With reserved 1, 32 sectors per FAT and
  // 512-byte sectors, FAT16 cluster 5 in copy 1 lies at byte 16906.
  Write((ref_.reservedSectors + std::uint64_t{static_cast<std::uint32_t>(copy)} * ref_.sectorsPerFat) *
                ref_.bytesPerSector +
            std::uint64_t{cluster} * width,
        bytes);
}

void FatDamage::SetEntry(std::uint32_t cluster, std::uint32_t value) const {
  SetEntryInCopy(0, cluster, value);
  SetEntryInCopy(1, cluster, value);
}

void FatDamage::PatchEntry(const std::string& folder, const std::string& name11, std::size_t offset,
                           const std::vector<std::uint8_t>& bytes) const {
  // The image is read once, and only the first matching slot is written.
  const std::string volume = ReadFileBytes(image_);
  for (std::uint32_t cluster : Chain(folder)) {
    const std::uint64_t start = ref_.firstDataByte + std::uint64_t{cluster - 2} * ref_.bytesPerCluster();
    for (std::uint64_t at = start; at + 32 <= start + ref_.bytesPerCluster(); at += 32) {
      if (volume.compare(at, 11, name11) != 0) continue;
      Write(at + offset, bytes);
      return;
    }
  }
  throw std::runtime_error(name11 + " is not in " + folder);
}

void FatDamage::PointEntryAt(const std::string& folder, const std::string& name11, std::uint32_t cluster) const {
  const std::vector<std::uint8_t> bytes = Le32(cluster);
  PatchEntry(folder, name11, 26, {bytes[0], bytes[1]});
  // FAT16 entries keep no high half, so only the low half at offset 26 is written.
  if (ref_.fatBits == 32) PatchEntry(folder, name11, 20, {bytes[2], bytes[3]});
}

}  // namespace vhtest::e2e
