/*
 * Looks paths up and creates, deletes and rewrites directory entries on a FAT volume. Each call
 * loads the directories it touches afresh through FatDirectory, finds names with Match over
 * Entries, and writes back only the slots it changed. Clusters come and go through the FatTable it
 * is given, and FSInfo is updated after that. Deletion marks the slots before it frees the chain,
 * and new or changed entries are stamped with NowStamp.
 */
#include "fs/fat/fat_entries.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "fs/fat/fat_fsinfo.h"
#include "fs/fat/fat_soundness.h"
#include "machine/process.h"
#include "text/utf.h"

namespace vh::fat {
namespace {

// Seconds from 1601-01-01 (the system time's origin) to 1970-01-01.
constexpr std::int64_t kSecondsTo1970 = 11644473600;

// The machine's time (the virtual clock where the process runs on one).
DosStamp NowStamp() {
  std::int64_t seconds = std::time(nullptr);
  // The virtual clock counts ticks from 1601; dividing by kTicksPerSecond and subtracting
  // kSecondsTo1970 gives the same Unix seconds that std::time returns.
  if (Process::IsAttached())
    seconds = Process::Current().clock().SystemTime() / Clock::kTicksPerSecond - kSecondsTo1970;
  // floor keeps a time before midnight in its own day even for negative seconds, so inDay stays
  // within 0 to 86399.
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{seconds}});
  const std::chrono::year_month_day date{days};
  const std::int64_t inDay = seconds - days.time_since_epoch().count() * 86400;
  // The FAT year is 7 bits counted from 1980, so earlier and later years are held at the ends of
  // that range.
  const int year = std::clamp(static_cast<int>(date.year()), 1980, 2107);
  DosStamp stamp;
  stamp.date = static_cast<std::uint16_t>(((year - 1980) << 9) | (static_cast<unsigned>(date.month()) << 5) |
                                          static_cast<unsigned>(date.day()));
  // The time packs hours, minutes and two-second units: 14:30:45 gives inDay 52245, hours 14,
  // minutes 30 and 45 / 2 = 22, so the odd second is lost.
  stamp.time = static_cast<std::uint16_t>(((inDay / 3600) << 11) | ((inDay / 60 % 60) << 5) | (inDay % 60 / 2));
  return stamp;
}

const DirectoryEntry* Match(const std::vector<DirectoryEntry>& entries, const std::u16string& name) {
  for (const auto& e : entries) {
    // The first entry in slot order that matches either name wins, compared without regard to
    // case; the short name is compared as it displays with its case flags.
    if (EqualsNoCase(name, e.longName) || EqualsNoCase(name, ShortNameText(e.shortName, e.caseFlags))) return &e;
  }
  return nullptr;
}

// The first cluster of a new directory: "." and ".." and nothing else.
NTSTATUS WriteEmptyDirectory(FatVolume& volume, std::uint32_t cluster, std::uint32_t parent, DosStamp stamp) {
  // The whole cluster is zeroed, so the slot after '..' marks the end of the directory.
  std::vector<std::uint8_t> bytes(volume.geometry.BytesPerCluster(), 0);
  for (int i = 0; i < 2; ++i) {
    DirectoryEntry dot;
    dot.shortName.fill(' ');
    dot.shortName[0] = '.';
    if (i == 1) dot.shortName[1] = '.';
    dot.attributes = kAttributeDirectory;
    // '..' gets the parent's first cluster, which is 0 when the parent is the root, the FAT value
    // for a root parent.
    dot.firstCluster = i == 0 ? cluster : parent;
    StoreShortEntry(dot, bytes.data() + i * kDirectoryEntryBytes);
    StampEntry(bytes.data() + i * kDirectoryEntryBytes, stamp, true);
  }
  return volume.image->Write(volume.geometry.ClusterOffset(cluster), bytes.data(), bytes.size());
}

}  // namespace

NTSTATUS FindEntry(FatVolume& volume, FatTable& fat, const std::vector<std::u16string>& path, FatEntry& entry) {
  entry = FatEntry{};
  // Directory 0 stands for the root; an empty path returns success with an empty FatEntry.
  std::uint32_t directory = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const bool last = i + 1 == path.size();
    // A name FAT cannot hold is reported as an invalid name at the end of the path, and as a
    // missing path before it.
    if (!ValidLongName(path[i])) return last ? STATUS_OBJECT_NAME_INVALID : STATUS_OBJECT_PATH_NOT_FOUND;
    FatDirectory holder;
    if (NTSTATUS s = holder.Load(volume, fat, directory); NtError(s)) return s;
    const std::vector<DirectoryEntry> entries = holder.Entries();
    const DirectoryEntry* found = Match(entries, path[i]);
    // entry.directory is set before the not-found return, so a caller can create the last
    // component there.
    entry.directory = directory;
    if (found == nullptr) {
      entry.name = path[i];
      return last ? STATUS_OBJECT_NAME_NOT_FOUND : STATUS_OBJECT_PATH_NOT_FOUND;
    }
    // A damaged entry is rejected before its cluster is used as the next directory to load.
    if (found->Damaged(volume.geometry)) return STATUS_DISK_CORRUPT_ERROR;
    entry.entry = *found;
    entry.name = found->Name();
    if (!last && !found->IsDirectory()) return STATUS_OBJECT_PATH_NOT_FOUND;
    directory = found->firstCluster;
  }
  return STATUS_SUCCESS;
}

NTSTATUS CreateEntry(FatVolume& volume, FatTable& fat, bool directory, std::uint8_t attributes, FatEntry& entry) {
  if (!ValidLongName(entry.name)) return STATUS_OBJECT_NAME_INVALID;
  FatDirectory holder;
  if (NTSTATUS s = holder.Load(volume, fat, entry.directory); NtError(s)) return s;
  // The short name is made unique against every short name already in the directory, the volume
  // label included.
  const NameForm form = MakeNameForm(entry.name, holder.ShortNames());
  const std::vector<std::uint8_t> longName =
      form.needsLongName ? LongNameEntries(entry.name, ShortNameChecksum(form.shortName)) : std::vector<std::uint8_t>();
  // Long-name slots come first and the short entry last: a name needing two long slots takes 3
  // slots, with the short entry at first + 2.
  const std::size_t slots = longName.size() / kDirectoryEntryBytes + 1;
  const DosStamp stamp = NowStamp();

  DirectoryEntry made;
  made.shortName = form.shortName;
  made.caseFlags = form.caseFlags;
  made.attributes = static_cast<std::uint8_t>(directory ? attributes | kAttributeDirectory : attributes);
  if (directory) {
    std::uint32_t hint = 0;
    // A new directory's cluster is taken before any slot is sought, starting from the free-cluster
    // hint.
    if (NTSTATUS s = ReadNextFreeHint(volume, hint); NtError(s)) return s;
    std::vector<std::uint32_t> cluster;
    if (NTSTATUS s = fat.AllocateChain(1, hint, cluster); NtError(s)) return s;
    if (NTSTATUS s = WriteEmptyDirectory(volume, cluster[0], entry.directory, stamp); NtError(s)) return s;
    made.firstCluster = cluster[0];
  }
  std::size_t first = 0;
  // FindFreeSlots may grow the directory by a cluster and so resize holder's bytes; pointers from
  // Slot are taken only after it.
  if (NTSTATUS s = holder.FindFreeSlots(volume, fat, slots, first); NtError(s)) return s;
  if (!longName.empty()) std::memcpy(holder.Slot(first), longName.data(), longName.size());
  made.firstSlot = first;
  made.shortSlot = first + slots - 1;
  std::uint8_t* slot = holder.Slot(made.shortSlot);
  // The short slot is cleared whole, so bytes the entry does not set, such as those left by a
  // deleted entry, read as 0.
  std::memset(slot, 0, kDirectoryEntryBytes);
  StoreShortEntry(made, slot);
  StampEntry(slot, stamp, true);
  // The long-name slots and the short entry go out in one WriteSlots call, which splits only where
  // the slots cross into a non-adjacent cluster.
  if (NTSTATUS s = holder.WriteSlots(volume, first, slots); NtError(s)) return s;
  entry.entry = made;
  // FSInfo is rewritten only when lastAllocated() is nonzero; a file placed in existing free slots
  // takes no cluster.
  return fat.lastAllocated() != 0 ? UpdateFsInfo(volume, fat) : STATUS_SUCCESS;
}

NTSTATUS DeleteEntry(FatVolume& volume, FatTable& fat, const FatEntry& entry) {
  // The soundness check and the chain read run before any slot is changed, so a failure there
  // writes nothing.
  if (NTSTATUS s = CheckDeletionSound(volume, fat, entry); NtError(s)) return s;
  const DirectoryEntry& e = entry.entry;
  FatDirectory holder;
  if (NTSTATUS s = holder.Load(volume, fat, entry.directory); NtError(s)) return s;
  std::vector<std::uint32_t> chain;
  if (NTSTATUS s = fat.ReadChain(e.firstCluster, chain); NtError(s)) return s;
  if (e.IsDirectory()) {
    FatDirectory inside;
    if (NTSTATUS s = inside.Load(volume, fat, e.firstCluster); NtError(s)) return s;
    // Entries leaves out '.' and '..', so a directory holding only those counts as empty.
    if (!inside.Entries().empty()) return STATUS_DIRECTORY_NOT_EMPTY;
  }
  // Every slot of the entry, long-name parts and short entry alike, is marked deleted in memory.
  for (std::size_t i = e.firstSlot; i <= e.shortSlot; ++i) holder.Slot(i)[0] = kDeletedEntry;
  if (e.shortSlot > e.firstSlot) {
    // The long-name slots are written first and the short entry after; if the work stops between
    // the two, the entry is still found by its short name alone.
    if (NTSTATUS s = holder.WriteSlots(volume, e.firstSlot, e.shortSlot - e.firstSlot); NtError(s)) return s;
  }
  if (NTSTATUS s = holder.WriteSlots(volume, e.shortSlot, 1); NtError(s)) return s;
  // An empty chain frees nothing and leaves FSInfo untouched.
  if (chain.empty()) return STATUS_SUCCESS;
  if (NTSTATUS s = fat.FreeChain(chain); NtError(s)) return s;
  return UpdateFsInfo(volume, fat);
}

NTSTATUS UpdateEntry(FatVolume& volume, FatTable& fat, const FatEntry& entry) {
  FatDirectory holder;
  if (NTSTATUS s = holder.Load(volume, fat, entry.directory); NtError(s)) return s;
  std::uint8_t* slot = holder.Slot(entry.entry.shortSlot);
  // The short name at shortSlot must still be the one found; otherwise the directory changed since
  // the lookup and nothing is written.
  if (!std::equal(entry.entry.shortName.begin(), entry.entry.shortName.end(), slot)) return STATUS_FILE_INVALID;
  StoreShortEntry(entry.entry, slot);
  // false keeps the creation time; the write time and access date become now.
  StampEntry(slot, NowStamp(), false);
  return holder.WriteSlots(volume, entry.entry.shortSlot, 1);
}

}  // namespace vh::fat
