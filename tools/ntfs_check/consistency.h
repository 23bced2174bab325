// The volume's own consistency: the image's size, the MFT mirror, every MFT
// record's fixups and its bit in the MFT bitmap, and the clusters of every
// non-resident attribute against $Bitmap.
#pragma once

#include <string>
#include <vector>

#include "cluster_map.h"
#include "libntfs3g.h"

namespace vh::ntfs_check {

// Problem lines name files by the path the tree walk first reaches them by.
// Leaked clusters are no problem; they are told apart in leaks.
void CheckConsistency(ntfs_volume* volume, std::vector<std::string>& problems, Leaks& leaks);

}  // namespace vh::ntfs_check
