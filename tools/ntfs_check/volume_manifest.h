// The manifest entries of a volume as it is now: every file and directory
// outside the system files with its $STANDARD_INFORMATION times and
// attribute flags and the size and SHA-256 of each of its data streams, one
// entry at a time in walk order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "libntfs3g.h"
#include "manifest.h"

namespace vh::ntfs_check {

// Walks the tree and calls visit with the entry of every file and directory
// outside the system files. Streams that cannot be opened or read are left
// out of their entry and reported in problems, as are the walk's problems.
void ForEachManifestEntry(ntfs_volume* volume, std::vector<std::string>& problems,
                          const std::function<void(const ManifestEntry& entry)>& visit);

}  // namespace vh::ntfs_check
