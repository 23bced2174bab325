// Names of MFT records for problem lines, found only for the records that a
// problem names: lines are written with a mark in place of each name, and
// one walk of the tree at the end puts the names in. So a clean volume's
// check holds no table of every file's path.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "libntfs3g.h"

namespace vh::ntfs_check {

class RecordNames {
 public:
  // A mark that Resolve replaces by the record's name.
  std::string Mark(std::int64_t record);
  // Replaces every mark in the lines from index from on by the path the walk
  // first reaches the record by, or "MFT record N" when no path reaches it.
  void Resolve(ntfs_volume* volume, std::vector<std::string>& lines, std::size_t from) const;

 private:
  std::set<std::int64_t> marked_;
};

}  // namespace vh::ntfs_check
