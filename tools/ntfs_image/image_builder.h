// Fills a fresh volume with the chosen mixes of files.
#pragma once

#include <string>
#include <vector>

#include "image_options.h"

namespace vh::ntfs_image {

// Mounts the image, makes every chosen mix in a fixed order, stamps the
// version when asked and writes the volume out. Returns the summary lines;
// throws VolumeError (naming the mix) on failure.
std::vector<std::string> FillImage(const ImageOptions& options);

}  // namespace vh::ntfs_image
