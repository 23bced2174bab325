/*
 * Reads and rewrites a FAT32 volume's FSInfo sector through the volume's image. ReadSector fetches
 * its 512 bytes and checks the lead, structure and trail signatures. ReadNextFreeHint takes the
 * next-free field from it. UpdateFsInfo writes back a recounted free count and the table's last
 * allocated cluster. Both public calls succeed and do nothing when the sector is absent or
 * unsigned.
 */
#include "fs/fat/fat_fsinfo.h"

#include <vector>

namespace vh::fat {
namespace {

constexpr std::uint32_t kLeadSignature = 0x41615252u;
constexpr std::uint32_t kStructureSignature = 0x61417272u;
constexpr std::uint32_t kTrailSignature = 0xAA550000u;
constexpr std::size_t kFreeCount = 488;
constexpr std::size_t kNextFree = 492;
constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

// The top byte is widened to 32 bits before its shift, so a byte of 0x80 or more never lands in an
// int's sign bit.
std::uint32_t Le32(const std::vector<std::uint8_t>& s, std::size_t at) {
  return s[at] | (s[at + 1] << 8) | (s[at + 2] << 16) | (std::uint32_t{s[at + 3]} << 24);
}
void PutLe32(std::vector<std::uint8_t>& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The sector, when the volume has one with its three signatures.
NTSTATUS ReadSector(const FatVolume& volume, std::vector<std::uint8_t>& sector, bool& present) {
  present = false;
  const FatGeometry& g = volume.geometry;
  // Only FAT32 has the sector, and a sector number of 0 names none; present stays false and the
  // call succeeds.
  if (g.type != FatType::Fat32 || g.fsInfoSector == 0) return STATUS_SUCCESS;
  sector.resize(512);
  if (NTSTATUS s = volume.image->Read(std::uint64_t{g.fsInfoSector} * g.bytesPerSector, sector.data(), sector.size());
      NtError(s)) {
    return s;
  }
  present = Le32(sector, 0) == kLeadSignature && Le32(sector, 484) == kStructureSignature &&
            Le32(sector, 508) == kTrailSignature;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS ReadNextFreeHint(FatVolume& volume, std::uint32_t& hint) {
  hint = 0;
  std::vector<std::uint8_t> sector;
  bool present = false;
  if (NTSTATUS s = ReadSector(volume, sector, present); NtError(s) || !present) return s;
  const std::uint32_t next = Le32(sector, kNextFree);
  // A field that is not a valid cluster of the volume leaves the hint at 0.
  if (volume.geometry.ValidCluster(next)) hint = next;
  return STATUS_SUCCESS;
}

NTSTATUS UpdateFsInfo(FatVolume& volume, FatTable& fat) {
  std::vector<std::uint8_t> sector;
  bool present = false;
  if (NTSTATUS s = ReadSector(volume, sector, present); NtError(s) || !present) return s;
  if (Le32(sector, kFreeCount) != kUnknown) {
    std::uint64_t free = 0;
    if (NTSTATUS s = fat.CountFreeClusters(free); NtError(s)) return s;
    PutLe32(sector, kFreeCount, static_cast<std::uint32_t>(free));
  }
  // A value of 0 means this table allocated nothing, so the stored next-free field is left as it
  // was.
  if (fat.lastAllocated() != 0) PutLe32(sector, kNextFree, fat.lastAllocated());
  return volume.image->Write(std::uint64_t{volume.geometry.fsInfoSector} * volume.geometry.bytesPerSector,
                             sector.data(), sector.size());
}

}  // namespace vh::fat
