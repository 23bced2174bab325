// What each cluster of an NTFS volume holds, for the report's picture: the
// MFT, the file system's own files, directories, the paging file, files
// contiguous or fragmented, free space inside or outside the MFT zone, and
// clusters allocated to nothing. Read through libntfs-3g.
#pragma once

#include <vector>

#include "cluster_picture.h"
#include "libntfs3g.h"

namespace vh::tools {

std::vector<ClusterUse> NtfsClusterUses(ntfs_volume* vol);

// Pieces of an attribute's clusters: runs that do not continue the previous one.
long long Pieces(ntfs_attr* na);

}  // namespace vh::tools
