// The MFT mirror against the first records of the MFT, and the boot
// sector's positions of both against where their data really starts.
#pragma once

#include <string>
#include <vector>

#include "libntfs3g.h"

namespace vh::ntfs_check {

void CheckMftMirror(ntfs_volume* volume, std::vector<std::string>& problems);

}  // namespace vh::ntfs_check
