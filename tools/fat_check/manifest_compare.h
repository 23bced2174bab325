// What differs between a recorded FAT manifest and the volume's manifest now.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "fat_manifest.h"

namespace vh::fat_check {

// One line per lost or added file or directory and per changed short name,
// attributes, time, size or content. Ignored paths, and everything below
// them, are skipped on both sides.
void CompareManifests(const Manifest& recorded, const Manifest& now, const std::set<std::string>& ignored,
                      std::vector<std::string>& problems);

}  // namespace vh::fat_check
