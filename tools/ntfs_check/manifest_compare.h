// What differs between a recorded manifest and the volume's manifest now,
// both taken entry by entry in walk order.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "manifest.h"

namespace vh::ntfs_check {

// One line per lost or added file or stream, per stream whose size or
// checksum changed, per changed time and for changed attribute flags.
// A directory that directly holds an ignored path may have changed its data
// modification and MFT change times: the ignored entry's coming and going
// changes them. Ignored paths, and everything below them, are skipped on
// both sides. The lines come as if both manifests were whole at hand: first
// those about recorded entries, then those about added ones, each by path.
class ManifestComparison {
 public:
  // recorded must yield a sound manifest (read through once before).
  ManifestComparison(ManifestReader& recorded, const std::set<std::string>& ignored);

  // The volume's next entry in walk order.
  void Now(const ManifestEntry& now);
  // Takes the rest of the recorded manifest and appends the lines to problems.
  void Finish(std::vector<std::string>& problems);

 private:
  void Advance();
  void Missing(const ManifestEntry& recorded);
  void Added(const ManifestEntry& now);
  void Matched(const ManifestEntry& recorded, const ManifestEntry& now);

  ManifestReader& recorded_;
  const std::set<std::string>& ignored_;
  std::optional<ManifestEntry> next_;                               // the recorded entry not yet matched
  std::vector<std::pair<std::string, std::string>> aboutRecorded_;  // path and line
  std::vector<std::pair<std::string, std::string>> aboutAdded_;
};

}  // namespace vh::ntfs_check
