// The NTFS version in $Volume's volume information attribute.
#pragma once

#include <cstdint>

#include "libntfs3g.h"

namespace vh::ntfs_image {

// Rewrites the version bytes of the mounted volume's $Volume record and
// writes the record out at once. Throws VolumeError on failure.
void StampVersion(ntfs_volume* volume, std::uint8_t major, std::uint8_t minor);

}  // namespace vh::ntfs_image
