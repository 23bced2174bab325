// The directory tree of a volume, walked from the root through the
// directory indexes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libntfs3g.h"

namespace vh::ntfs_check {

struct TreeEntry {
  std::string path;             // "/" for the root, "/dir/name" below it
  std::int64_t record = 0;      // base MFT record number
  bool isDirectory = false;
  bool isMetadata = false;      // a system file of the root or anything below $Extend
};

// Calls visit with every entry reachable from the root in walk order
// (ComparePaths): each directory before its contents, the entries of a
// directory by the bytes of their names. Only the entries of the directories
// on the way down are held, not the whole tree. Short (DOS) names are left
// out: they name the same files as the long names; a name that a directory
// lists twice is walked once. Problems met on the way (a directory that
// cannot be opened or read, a directory loop) are appended.
void WalkTree(ntfs_volume* volume, std::vector<std::string>& problems,
              const std::function<void(const TreeEntry& entry)>& visit);

}  // namespace vh::ntfs_check
