// The manifest of a volume as it is now: every file and directory outside
// the system files with the size and SHA-256 of each of its data streams.
#pragma once

#include <string>
#include <vector>

#include "libntfs3g.h"
#include "manifest.h"
#include "volume_tree.h"

namespace vh::ntfs_check {

// Streams that cannot be opened or read are left out and reported in problems.
Manifest ManifestOfTree(ntfs_volume* volume, const std::vector<TreeEntry>& tree, std::vector<std::string>& problems);

}  // namespace vh::ntfs_check
