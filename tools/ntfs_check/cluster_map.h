// Which attribute maps which clusters, checked against $Bitmap: every
// mapped cluster must be marked in use and mapped by one attribute only.
// Clusters marked in use that nothing maps are a leak, not damage: an
// interrupted move may leave them by design, and they lose no data.
//
// The memory taken grows with the volume, not with its files: a first pass
// over the MFT marks every mapped cluster in a bitmap and notes the clusters
// mapped again. Only when some cluster is mapped twice, mapped but marked
// free, or lies beyond the volume does a second pass keep the runs that
// touch such clusters, with their attributes, to name them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "libntfs3g.h"

namespace vh::ntfs_check {

// Clusters marked in use that nothing maps: a line per range (the first
// ranges only) and their total.
struct Leaks {
  std::vector<std::string> lines;
  std::int64_t clusters = 0;
};

class ClusterMap {
 public:
  // Names a file by its base record number, for the problem lines.
  using RecordNamer = std::function<std::string(std::int64_t record)>;

  explicit ClusterMap(std::int64_t clusters);

  // First pass: marks the clusters that a non-resident attribute record
  // maps. False with why set when its mapping pairs are damaged.
  bool Mark(ntfs_volume* volume, const ATTR_RECORD& attribute, std::string& why);

  // After the first pass: adds the clusters marked in use that nothing maps
  // to the leaks. True when some cluster needs the attributes that map it
  // named, so the second pass must be made.
  bool FindSuspects(std::span<const std::uint8_t> bitmap, Leaks& leaks);

  // Second pass: keeps the runs of a non-resident attribute record that touch
  // a suspect cluster, on behalf of the file whose base record is given.
  void Keep(ntfs_volume* volume, std::int64_t baseRecord, const ATTR_RECORD& attribute);

  // Appends a problem line per cross-link and per attribute with clusters
  // that the bitmap marks free or that lie beyond the volume.
  void Check(std::span<const std::uint8_t> bitmap, const RecordNamer& namer, std::vector<std::string>& problems) const;

 private:
  struct Owner {
    std::int64_t baseRecord;
    std::uint32_t type;
    std::string name;
  };
  struct Run {
    std::int64_t lcn;
    std::int64_t length;
    std::size_t owner;
  };
  using Range = std::pair<std::int64_t, std::int64_t>;  // first cluster and the one after the last

  void MarkRange(std::int64_t first, std::int64_t end);
  bool TouchesSuspect(std::int64_t lcn, std::int64_t length) const;
  std::string Describe(std::size_t owner, const RecordNamer& namer) const;
  void CheckOverlaps(const std::vector<Run>& sorted, const RecordNamer& namer,
                     std::vector<std::string>& problems) const;
  void CheckMappedAreInUse(std::span<const std::uint8_t> bitmap, const RecordNamer& namer,
                           std::vector<std::string>& problems) const;

  std::int64_t clusters_;
  std::vector<std::uint64_t> mapped_;  // a bit per cluster of the volume
  std::vector<Range> mappedAgain_;     // clusters found mapped already, as found
  bool mapsBeyond_ = false;
  std::vector<Range> suspects_;  // sorted, apart
  std::vector<Owner> owners_;
  std::map<std::tuple<std::int64_t, std::uint32_t, std::string>, std::size_t> ownerIndex_;
  std::vector<Run> runs_;
};

}  // namespace vh::ntfs_check
