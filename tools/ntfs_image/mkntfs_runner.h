// A fresh NTFS volume made by mkntfs in a new image file.
#pragma once

#include <cstdint>
#include <string>

namespace vh::ntfs_image {

// Creates the image file (which must not exist yet) with the given size and
// formats it with mkntfs: 512-byte sectors, the given cluster size, and all
// times and serial numbers fixed so the same arguments give the same bytes.
// False with error set when the file exists, cannot be made, or mkntfs
// fails; a half-made file is removed again.
bool MakeBlankVolume(const std::string& image, std::int64_t size, std::uint32_t clusterSize, std::string& error);

}  // namespace vh::ntfs_image
