// Makes the volume with mkfs.fat, fills it with the chosen mixes and, when a
// machine is given, lists its paging file in the machine's registry.
#pragma once

#include <string>
#include <vector>

#include "fat_image_options.h"

namespace vh::fat_image {

// Returns the summary lines; throws fat::MtoolsError (or another
// std::runtime_error) naming what failed.
std::vector<std::string> BuildImage(const ImageOptions& options);

}  // namespace vh::fat_image
