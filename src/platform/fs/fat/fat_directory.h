// A directory of a FAT volume, held in memory for one request: the fixed
// root region of FAT16, or the clusters of a chain (the FAT32 root and every
// other directory). Its 32-byte slots are read whole, changed in memory and
// written back slot range by slot range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/fat/fat_names.h"
#include "fs/fat/fat_table.h"
#include "fs/fat/fat_volume.h"

namespace vh::fat {

inline constexpr std::size_t kDirectoryEntryBytes = 32;
inline constexpr std::uint8_t kAttributeReadOnly = 0x01;
inline constexpr std::uint8_t kAttributeVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttributeDirectory = 0x10;
inline constexpr std::uint8_t kAttributeArchive = 0x20;
inline constexpr std::uint8_t kDeletedEntry = 0xE5;

// A date and a time in the FAT entry format.
struct DosStamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};

// A file or directory as its directory holds it.
struct DirectoryEntry {
  std::u16string longName;  // empty when no valid long name goes with the short entry
  ShortName shortName{};
  std::uint8_t caseFlags = 0;
  std::uint8_t attributes = 0;
  std::uint32_t firstCluster = 0;
  std::uint32_t size = 0;
  std::size_t firstSlot = 0;  // the first long-name slot, or the short entry's
  std::size_t shortSlot = 0;

  std::u16string Name() const { return longName.empty() ? ShortNameText(shortName, caseFlags) : longName; }
  bool IsDirectory() const { return (attributes & kAttributeDirectory) != 0; }
  // A first cluster outside the volume, or none where there must be one.
  bool Damaged(const FatGeometry& geometry) const;
};

class FatDirectory {
 public:
  // firstCluster 0: the root directory. STATUS_DISK_CORRUPT_ERROR for a
  // damaged chain.
  NTSTATUS Load(const FatVolume& volume, FatTable& fat, std::uint32_t firstCluster);

  std::uint32_t firstCluster() const { return firstCluster_; }
  std::size_t SlotCount() const { return bytes_.size() / kDirectoryEntryBytes; }
  std::uint8_t* Slot(std::size_t index) { return bytes_.data() + index * kDirectoryEntryBytes; }
  const std::uint8_t* Slot(std::size_t index) const { return bytes_.data() + index * kDirectoryEntryBytes; }

  // The files and directories it holds: no volume label, ".", ".." or deleted entry.
  std::vector<DirectoryEntry> Entries() const;
  // Every short name in use, the volume label's included.
  std::vector<ShortName> ShortNames() const;

  // The first of `count` free slots in a row. A chain directory without room
  // grows by a zeroed cluster, linked after it is written; a full fixed root
  // gives STATUS_DISK_FULL.
  NTSTATUS FindFreeSlots(FatVolume& volume, FatTable& fat, std::size_t count, std::size_t& first);
  // Writes the slots [first, first + count) to the volume.
  NTSTATUS WriteSlots(FatVolume& volume, std::size_t first, std::size_t count) const;

 private:
  std::uint64_t SlotOffset(const FatGeometry& geometry, std::size_t index) const;

  std::uint32_t firstCluster_ = 0;
  bool fixedRoot_ = false;
  std::vector<std::uint32_t> clusters_;
  std::vector<std::uint8_t> bytes_;
};

// The short entry's fields written into a slot; its times stay.
void StoreShortEntry(const DirectoryEntry& entry, std::uint8_t* slot);
// Sets the write time and the access date; the creation time as well for a new entry.
void StampEntry(std::uint8_t* slot, DosStamp stamp, bool created);

}  // namespace vh::fat
