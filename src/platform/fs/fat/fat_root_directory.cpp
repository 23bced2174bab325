#include "fs/fat/fat_root_directory.h"

#include <string_view>

#include "text/utf.h"

namespace vh::fat {
namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr std::uint8_t kEndOfDirectory = 0x00;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kKanjiLeadE5 = 0x05;  // a first name byte of 0xE5, stored as 0x05
constexpr std::uint8_t kAttributeVolumeLabel = 0x08;
constexpr std::uint8_t kAttributeLongName = 0x0F;

NTSTATUS ReadRootChain(const FatVolume& volume, FatTable& fat, std::vector<std::uint8_t>& bytes) {
  const FatGeometry& g = volume.geometry;
  std::uint32_t cluster = g.rootCluster;
  for (std::uint32_t steps = 0; steps < g.clusterCount; ++steps) {
    if (!g.ValidCluster(cluster)) return STATUS_DISK_CORRUPT_ERROR;
    std::size_t at = bytes.size();
    bytes.resize(at + g.BytesPerCluster());
    if (NTSTATUS s = volume.image->Read(g.ClusterOffset(cluster), bytes.data() + at, g.BytesPerCluster()); NtError(s)) {
      return s;
    }
    std::uint32_t next = 0;
    if (NTSTATUS s = fat.Entry(cluster, next); NtError(s)) return s;
    if (fat.IsEndOfChain(next)) return STATUS_SUCCESS;
    cluster = next;
  }
  return STATUS_DISK_CORRUPT_ERROR;  // longer than the volume: the chain loops
}

}  // namespace

NTSTATUS ReadRootDirectory(const FatVolume& volume, FatTable& fat, std::vector<std::uint8_t>& bytes) {
  const FatGeometry& g = volume.geometry;
  bytes.clear();
  if (g.type == FatType::Fat32) return ReadRootChain(volume, fat, bytes);
  bytes.resize(std::size_t{g.rootEntries} * kEntryBytes);
  return volume.image->Read(g.rootDirSector * g.bytesPerSector, bytes.data(), bytes.size());
}

NTSTATUS ReadVolumeLabel(const FatVolume& volume, FatTable& fat, std::u16string& label) {
  label.clear();
  std::vector<std::uint8_t> root;
  if (NTSTATUS s = ReadRootDirectory(volume, fat, root); NtError(s)) return s;
  for (std::size_t at = 0; at + kEntryBytes <= root.size(); at += kEntryBytes) {
    const std::uint8_t* entry = root.data() + at;
    if (entry[0] == kEndOfDirectory) break;
    const std::uint8_t attributes = entry[11];
    if (entry[0] == kDeleted || attributes == kAttributeLongName || !(attributes & kAttributeVolumeLabel)) continue;
    std::string name(reinterpret_cast<const char*>(entry), 11);
    if (static_cast<std::uint8_t>(name[0]) == kKanjiLeadE5) name[0] = static_cast<char>(kDeleted);
    name.erase(name.find_last_not_of(' ') + 1);
    label = AnsiToUtf16(name);
    break;
  }
  return STATUS_SUCCESS;
}

}  // namespace vh::fat
