// The directory tree of a volume, walked from the root through the
// directory indexes.
#pragma once

#include <cstdint>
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

// Every entry reachable from the root, each directory before its contents,
// entries of a directory in index order. Short (DOS) names are left out: they
// name the same files as the long names. Problems met on the way (a
// directory that cannot be opened or read, a directory loop) are appended.
std::vector<TreeEntry> WalkTree(ntfs_volume* volume, std::vector<std::string>& problems);

}  // namespace vh::ntfs_check
