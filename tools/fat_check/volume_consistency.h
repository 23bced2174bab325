// The FAT volume's own consistency, read by the tool itself: the FAT copies
// agree, every entry's chain is whole and as long as its size needs, no
// cluster belongs to two entries; and fsck.fat -n agrees. Clusters the FAT
// holds that no entry reaches are a leak, not damage: an interrupted move
// may leave them, and no data is lost by them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vh::fat_check {

struct Leaks {
  std::vector<std::string> lines;  // the first ranges, one line each
  std::int64_t clusters = 0;
};

void CheckConsistency(const std::string& image, std::vector<std::string>& problems, Leaks& leaks);

}  // namespace vh::fat_check
