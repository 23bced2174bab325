// What differs between a recorded manifest and the volume's manifest now.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "manifest.h"

namespace vh::ntfs_check {

// One line per lost or added file or stream and per stream whose size or
// checksum changed. Ignored paths, and everything below them, are skipped on
// both sides.
void CompareManifests(const Manifest& recorded, const Manifest& now, const std::set<std::string>& ignored,
                      std::vector<std::string>& problems);

}  // namespace vh::ntfs_check
