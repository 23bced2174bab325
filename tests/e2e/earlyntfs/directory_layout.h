// Where the directories and the attributes of an NTFS image lie, read
// through libntfs-3g: every directory's index allocation and other data, and
// every non-resident attribute that is neither data nor an index allocation
// (attribute lists, index bitmaps, security descriptors, reparse data and
// the like), of the root directory and of the files from record 12 on, and
// the data of those files.
// Failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntfs_reference.h"

namespace vhtest::e2e {

struct PlacedRuns {
  std::int64_t record;                // the base record
  std::vector<vhtest::NtfsRun> runs;  // in the order of their virtual clusters
};

struct DirectoryLayout {
  std::vector<PlacedRuns> directories;
  std::vector<PlacedRuns> attributes;  // one entry per attribute
  std::vector<PlacedRuns> files;       // the data streams of the files that are not directories
};

DirectoryLayout ReadDirectoryLayout(const std::string& image);

std::int64_t Clusters(const std::vector<PlacedRuns>& placed);
// The runs of one entry that lie partly or wholly outside [lo, hi].
bool OutsideBounds(const PlacedRuns& placed, std::int64_t lo, std::int64_t hi);

}  // namespace vhtest::e2e
