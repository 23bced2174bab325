// The volume's own consistency: the image's size, the MFT mirror, every MFT
// record's fixups and its bit in the MFT bitmap, and the clusters of every
// non-resident attribute against $Bitmap.
#pragma once

#include <string>
#include <vector>

#include "cluster_map.h"
#include "libntfs3g.h"
#include "volume_tree.h"

namespace vh::ntfs_check {

// The tree names the files in the problem lines. Leaked clusters are no
// problem; they are told apart in leaks.
void CheckConsistency(ntfs_volume* volume, const std::vector<TreeEntry>& tree, std::vector<std::string>& problems,
                      Leaks& leaks);

}  // namespace vh::ntfs_check
