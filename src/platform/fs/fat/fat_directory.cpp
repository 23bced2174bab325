/*
 * Reads one directory whole into memory, parses and edits its 32-byte slots there, and writes back
 * only the slots a caller names. Load fills bytes_ from the fixed root region or from each cluster
 * of the chain, and records the chain in clusters_. Entries, ShortNames and FindFreeSlots then
 * scan bytes_ in slot order, and WriteSlots maps slot indexes back to volume offsets through
 * clusters_. FindFreeSlots can resize bytes_, so pointers from Slot are to be taken after it.
 */
#include "fs/fat/fat_directory.h"

#include <algorithm>
#include <cstring>

namespace vh::fat {
namespace {

constexpr std::uint8_t kEndOfDirectory = 0x00;
constexpr std::uint8_t kAttributeLongName = 0x0F;
// Set in the ordinal byte of the long-name part stored first, which holds the highest ordinal; the
// low five bits are the ordinal.
constexpr std::uint8_t kLastLongEntry = 0x40;
// Load rejects a chain longer than this many slots, and FindFreeSlots will not grow a directory
// past it.
constexpr std::size_t kLongestDirectorySlots = 65536;  // 2 MiB of entries

std::uint32_t Le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
// Little-endian: the bytes 12 34 56 78 give 0x78563412.
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }
void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

// A slot is reusable when it is deleted or marks the end; FindFreeSlots also counts every slot
// after the end marker as free.
bool IsFree(const std::uint8_t* slot) { return slot[0] == kEndOfDirectory || slot[0] == kDeletedEntry; }

// Collects the long name that leads up to a short entry: parts with
// ordinals n..1, the first marked last, all with the short name's checksum.
class LongNameReader {
 public:
  // Takes long-name parts in stored order. A part flagged last starts a fresh name sized by its
  // ordinal; each following part must carry the next lower ordinal and the same checksum, or the
  // whole name is dropped. For a three-part name the slots read 0x43, 0x02, 0x01: they fill
  // parts_[2], [1] and [0], next_ falls 3, 2, 1, 0, and complete_ turns true on the last.
  void Take(const std::uint8_t* slot, std::size_t index) {
    const std::uint8_t ordinal = slot[0] & 0x1F;
    if (slot[0] & kLastLongEntry) {
      parts_.assign(ordinal, std::u16string());
      next_ = ordinal;
      checksum_ = slot[13];
      first_ = index;
    } else if (next_ == 0 || ordinal != next_ || slot[13] != checksum_) {
      Reset();
      return;
    }
    // An ordinal of 0, a nonzero type byte or a nonzero cluster field is not a valid long-name
    // part; since parts_ was sized by ordinal, a flagged part with ordinal 0 resets here before
    // parts_[ordinal - 1] is touched.
    if (ordinal == 0 || slot[12] != 0 || Le16(slot + 26) != 0) {
      Reset();
      return;
    }
    parts_[ordinal - 1] = LongNamePart(slot);
    next_ = ordinal - 1;
    complete_ = next_ == 0;
  }
  // The long name for this short entry, when one leads up to it.
  bool Finish(const ShortName& shortName, std::u16string& name, std::size_t& first) {
    // Valid only when every ordinal down to 1 arrived and the checksum matches the short name that
    // follows; the parts are joined from parts_[0] upward, the lowest ordinal first. The reader
    // resets either way, so one name never serves two short entries.
    const bool valid = complete_ && !parts_.empty() && checksum_ == ShortNameChecksum(shortName);
    if (valid) {
      name.clear();
      for (const auto& part : parts_) name += part;
      first = first_;
    }
    Reset();
    return valid;
  }
  void Reset() {
    parts_.clear();
    next_ = 0;
    complete_ = false;
  }

 private:
  std::vector<std::u16string> parts_;
  // The ordinal the next part must carry; 0 when no name is being collected.
  std::uint8_t next_ = 0;
  std::uint8_t checksum_ = 0;
  // Slot index of the part flagged last, reported as the entry's firstSlot.
  std::size_t first_ = 0;
  bool complete_ = false;
};

}  // namespace

// A nonzero first cluster must lie on the volume; a zero one is allowed only for a file of size 0,
// since a directory or any data needs a chain.
bool DirectoryEntry::Damaged(const FatGeometry& geometry) const {
  if (firstCluster != 0) return !geometry.ValidCluster(firstCluster);
  return IsDirectory() || size != 0;
}

NTSTATUS FatDirectory::Load(const FatVolume& volume, FatTable& fat, std::uint32_t firstCluster) {
  const FatGeometry& g = volume.geometry;
  firstCluster_ = firstCluster;
  // Only FAT12 and FAT16 keep the root in a fixed region; a FAT32 root is a chain starting at
  // rootCluster like any other directory.
  fixedRoot_ = firstCluster == 0 && g.type != FatType::Fat32;
  clusters_.clear();
  bytes_.clear();
  if (fixedRoot_) {
    bytes_.resize(std::size_t{g.rootEntries} * kDirectoryEntryBytes);
    return volume.image->Read(g.rootDirSector * g.bytesPerSector, bytes_.data(), bytes_.size());
  }
  if (NTSTATUS s = fat.ReadChain(firstCluster == 0 ? g.rootCluster : firstCluster, clusters_); NtError(s)) return s;
  // An empty chain or one past the slot limit counts as damage; the check runs before bytes_ is
  // sized from the chain.
  if (clusters_.empty() || std::size_t{clusters_.size()} * g.BytesPerCluster() > kLongestDirectorySlots * 32) {
    return STATUS_DISK_CORRUPT_ERROR;
  }
  bytes_.resize(clusters_.size() * g.BytesPerCluster());
  for (std::size_t i = 0; i < clusters_.size(); ++i) {
    NTSTATUS s = volume.image->Read(g.ClusterOffset(clusters_[i]), bytes_.data() + i * g.BytesPerCluster(),
                                    g.BytesPerCluster());
    if (NtError(s)) return s;
  }
  return STATUS_SUCCESS;
}

std::vector<DirectoryEntry> FatDirectory::Entries() const {
  std::vector<DirectoryEntry> entries;
  LongNameReader longName;
  for (std::size_t i = 0; i < SlotCount(); ++i) {
    const std::uint8_t* slot = bytes_.data() + i * kDirectoryEntryBytes;
    // A first byte of 0 ends the directory; nothing after it is read, even if later slots hold
    // data.
    if (slot[0] == kEndOfDirectory) break;
    if (slot[0] == kDeletedEntry) {
      // A deleted slot breaks any long name in progress.
      longName.Reset();
      continue;
    }
    if (slot[11] == kAttributeLongName) {
      longName.Take(slot, i);
      continue;
    }
    DirectoryEntry entry;
    std::copy(slot, slot + 11, entry.shortName.begin());
    entry.attributes = slot[11];
    entry.caseFlags = slot[12];
    // The first cluster is split: the low 16 bits are at offset 26 and the high 16 bits at offset
    // 20.
    entry.firstCluster = Le16(slot + 26) | (Le16(slot + 20) << 16);
    entry.size = Le32(slot + 28);
    entry.shortSlot = i;
    entry.firstSlot = i;
    // Finish runs for every short entry, skipped ones included, so a long name ahead of a volume
    // label or dot entry is used up and cannot attach to a later entry. When no valid long name
    // leads up to the short entry, firstSlot stays the short slot.
    longName.Finish(entry.shortName, entry.longName, entry.firstSlot);
    if ((entry.attributes & kAttributeVolumeLabel) || slot[0] == '.') continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<ShortName> FatDirectory::ShortNames() const {
  std::vector<ShortName> names;
  for (std::size_t i = 0; i < SlotCount(); ++i) {
    const std::uint8_t* slot = bytes_.data() + i * kDirectoryEntryBytes;
    if (slot[0] == kEndOfDirectory) break;
    // Only deleted and long-name slots are skipped, so the volume label and the dot entries are
    // returned as well.
    if (slot[0] == kDeletedEntry || slot[11] == kAttributeLongName) continue;
    ShortName name;
    std::copy(slot, slot + 11, name.begin());
    names.push_back(name);
  }
  return names;
}

NTSTATUS FatDirectory::FindFreeSlots(FatVolume& volume, FatTable& fat, std::size_t count, std::size_t& first) {
  const FatGeometry& g = volume.geometry;
  std::size_t run = 0;
  bool ended = false;
  for (std::size_t i = 0; i < SlotCount(); ++i) {
    const std::uint8_t* slot = bytes_.data() + i * kDirectoryEntryBytes;
    ended = ended || slot[0] == kEndOfDirectory;
    // run counts free slots in a row. With count 3 and the slots used, deleted, end, garbage, run
    // goes 0, 1, 2, 3 and first is 1; the slot after the end marker counts although its byte is
    // not free.
    run = ended || IsFree(slot) ? run + 1 : 0;
    if (run == count) {
      first = i + 1 - count;
      return STATUS_SUCCESS;
    }
  }
  // The fixed root cannot grow.
  if (fixedRoot_) return STATUS_DISK_FULL;
  // The free slots at the end go on into the zeroed clusters added after them.
  const std::size_t start = SlotCount() - run;
  // With 512-byte clusters, one cluster adds 16 slots.
  const std::size_t slotsPerCluster = g.BytesPerCluster() / kDirectoryEntryBytes;
  // Grows one cluster at a time until the free run at the end plus the added slots reaches count;
  // the new slots are zero, so they read as the end of the directory.
  while (SlotCount() < start + count) {
    // Growth stops before the slot limit; clusters added in earlier rounds of the loop stay
    // linked.
    if (SlotCount() + slotsPerCluster > kLongestDirectorySlots) return STATUS_DISK_FULL;
    std::vector<std::uint32_t> added;
    // clusters_ is not empty here, since Load rejects an empty chain, so back() always names a
    // cluster.
    if (NTSTATUS s = fat.AllocateChain(1, clusters_.back(), added); NtError(s)) return s;
    const std::vector<std::uint8_t> zeros(g.BytesPerCluster(), 0);
    // The cluster is zeroed on the volume before Link attaches it, so the chain never leads into a
    // cluster holding old data.
    if (NTSTATUS s = volume.image->Write(g.ClusterOffset(added[0]), zeros.data(), zeros.size()); NtError(s)) return s;
    if (NTSTATUS s = fat.Link(clusters_.back(), added[0]); NtError(s)) return s;
    clusters_.push_back(added[0]);
    // bytes_ grows in step with clusters_, so SlotCount and SlotOffset agree with the chain.
    bytes_.resize(bytes_.size() + zeros.size(), 0);
  }
  first = start;
  return STATUS_SUCCESS;
}

std::uint64_t FatDirectory::SlotOffset(const FatGeometry& g, std::size_t index) const {
  const std::uint64_t at = std::uint64_t{index} * kDirectoryEntryBytes;
  if (fixedRoot_) return g.rootDirSector * g.bytesPerSector + at;
  // Slot index to byte offset: with 4096-byte clusters, slot 130 is byte 4160 of the directory, so
  // it lies 64 bytes into clusters_[1].
  return g.ClusterOffset(clusters_[at / g.BytesPerCluster()]) + at % g.BytesPerCluster();
}

NTSTATUS FatDirectory::WriteSlots(FatVolume& volume, std::size_t first, std::size_t count) const {
  const FatGeometry& g = volume.geometry;
  std::size_t i = first;
  while (i < first + count) {
    // Slots that lie side by side on the volume go in one write.
    std::size_t end = i + 1;
    while (end < first + count && SlotOffset(g, end) == SlotOffset(g, end - 1) + kDirectoryEntryBytes) ++end;
    // Each write covers one run of slots that are adjacent on the volume; a fixed root is a single
    // run, and a chain breaks where consecutive clusters are not neighbours.
    NTSTATUS s = volume.image->Write(SlotOffset(g, i), bytes_.data() + i * kDirectoryEntryBytes,
                                     (end - i) * kDirectoryEntryBytes);
    if (NtError(s)) return s;
    i = end;
  }
  return STATUS_SUCCESS;
}

void StoreShortEntry(const DirectoryEntry& entry, std::uint8_t* slot) {
  std::copy(entry.shortName.begin(), entry.shortName.end(), slot);
  slot[11] = entry.attributes;
  slot[12] = entry.caseFlags;
  // The high half goes to offset 20 and the low half to 26, as Entries reads them; bytes 13 to 19
  // and 22 to 25 are left as they were.
  PutLe16(slot + 20, entry.firstCluster >> 16);
  PutLe16(slot + 26, entry.firstCluster & 0xFFFF);
  PutLe32(slot + 28, entry.size);
}

void StampEntry(std::uint8_t* slot, DosStamp stamp, bool created) {
  if (created) {
    // A new entry gets a fine time of 0, with its creation time and date at offsets 14 and 16.
    slot[13] = 0;
    PutLe16(slot + 14, stamp.time);
    PutLe16(slot + 16, stamp.date);
  }
  // Every stamp sets the access date at 18 and the write time and date at 22 and 24.
  PutLe16(slot + 18, stamp.date);
  PutLe16(slot + 22, stamp.time);
  PutLe16(slot + 24, stamp.date);
}

}  // namespace vh::fat
