// Names on an NTFS volume: finding a path, creating and deleting entries,
// changing a file's attributes. Each call opens the inodes it needs on the
// given mount and closes them before it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/ntfs/ntfs_volume.h"

namespace vh {

// Records below this number belong to the file system itself.
inline constexpr std::uint64_t kNtfsFirstUserRecord = 16;

inline std::uint64_t NtfsRecordNumber(std::uint64_t reference) { return reference & 0x0000FFFFFFFFFFFFull; }

struct NtfsEntry {
  std::uint64_t reference = 0;  // record number and sequence number
  std::uint64_t parent = 0;     // reference of the directory that holds the name
  std::u16string name;          // as stored in that directory
  bool directory = false;
  std::uint32_t attributes = 0;  // the file attribute bits of its standard information
};

// Looks the path's components up one by one from the root, without regard
// to case. ENOENT when only the last component is missing: `entry.parent`
// and `entry.name` then say where it would be created. ENOTDIR when a
// component before the last is missing or not a directory.
int FindEntry(const NtfsVolume& volume, const std::vector<std::u16string>& path, NtfsEntry& entry);

// Attributes below are the read-only, hidden, system and archive bits; a
// file's other attribute bits belong to the file system and are kept.

// Creates a file or directory in the directory `entry.parent` under
// `entry.name`, and completes the entry.
int CreateEntry(const NtfsVolume& volume, bool directory, std::uint32_t attributes, NtfsEntry& entry);

// Removes the entry's name; the file goes with its last name.
int DeleteEntry(const NtfsVolume& volume, const NtfsEntry& entry);

int SetAttributes(const NtfsVolume& volume, std::uint64_t reference, std::uint32_t attributes);

}  // namespace vh
