// Names on a FAT volume: finding a path, creating and deleting entries,
// writing an entry's fields back. Every call reads the directories it needs
// from the volume and checks what it will rely on before it writes anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/fat/fat_directory.h"

namespace vh::fat {

struct FatEntry {
  std::uint32_t directory = 0;  // first cluster of the directory that holds the name; 0 the root
  std::u16string name;          // as stored, or as asked for a name not there yet
  DirectoryEntry entry;         // when found
};

// Looks the path's components up one by one from the root, without regard
// to case, by long or short name. STATUS_OBJECT_NAME_NOT_FOUND when only the
// last component is missing: `entry.directory` and `entry.name` then say
// where it would be created. STATUS_OBJECT_PATH_NOT_FOUND when a component
// before the last is missing or not a directory; STATUS_OBJECT_NAME_INVALID
// for a name no FAT directory can hold; STATUS_DISK_CORRUPT_ERROR for a
// damaged directory or entry on the way.
NTSTATUS FindEntry(FatVolume& volume, FatTable& fat, const std::vector<std::u16string>& path, FatEntry& entry);

// Creates a file or an empty directory under `entry.name` in
// `entry.directory`, with its long name and a short name of its own, and
// completes the entry. A directory's cluster is taken and written before the
// entry that leads to it.
NTSTATUS CreateEntry(FatVolume& volume, FatTable& fat, bool directory, std::uint8_t attributes, FatEntry& entry);

// Removes the entry (long-name slots first) and then frees its clusters.
// STATUS_DIRECTORY_NOT_EMPTY for a directory that holds anything.
NTSTATUS DeleteEntry(FatVolume& volume, FatTable& fat, const FatEntry& entry);

// Writes the entry's attributes, first cluster and size back, stamped with
// the time of the write.
NTSTATUS UpdateEntry(FatVolume& volume, FatTable& fat, const FatEntry& entry);

}  // namespace vh::fat
