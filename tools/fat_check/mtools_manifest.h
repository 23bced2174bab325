// The manifest of a FAT volume read through mtools only: mdir for names,
// short names and directories, mattrib for attributes, and mcopy -s -m for
// every file's bytes and modification time (copied into a scratch folder).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fat_manifest.h"

namespace vh::fat_check {

// Entries mtools lists but cannot read become problem lines; when mtools
// cannot read the volume at all, nullopt with why in the problems.
std::optional<Manifest> ReadManifestThroughMtools(const std::string& image, std::vector<std::string>& problems);

}  // namespace vh::fat_check
