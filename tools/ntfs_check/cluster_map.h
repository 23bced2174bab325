// Which attribute maps which clusters, checked against $Bitmap: every
// mapped cluster must be marked in use and mapped by one attribute only.
// Clusters marked in use that nothing maps are a leak, not damage: an
// interrupted move may leave them by design, and they lose no data.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <tuple>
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

  // Adds the runs that a non-resident attribute record maps, on behalf of
  // the file whose base record is given. False with why set when its
  // mapping pairs are damaged.
  bool AddAttribute(ntfs_volume* volume, std::int64_t baseRecord, const ATTR_RECORD& attribute, std::string& why);

  // Appends a problem line per cross-link and per attribute with clusters
  // that the bitmap marks free or that lie beyond the volume, and the
  // clusters marked in use that nothing maps to the leaks.
  void Check(std::span<const std::uint8_t> bitmap, std::int64_t clusters, const RecordNamer& namer,
             std::vector<std::string>& problems, Leaks& leaks) const;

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

  std::string Describe(std::size_t owner, const RecordNamer& namer) const;
  void CheckOverlaps(const std::vector<Run>& sorted, const RecordNamer& namer,
                     std::vector<std::string>& problems) const;
  void CheckMappedAreInUse(std::span<const std::uint8_t> bitmap, std::int64_t clusters, const RecordNamer& namer,
                           std::vector<std::string>& problems) const;
  static void FindLeaks(const std::vector<Run>& sorted, std::span<const std::uint8_t> bitmap, std::int64_t clusters,
                        Leaks& leaks);

  std::vector<Owner> owners_;
  std::map<std::tuple<std::int64_t, std::uint32_t, std::string>, std::size_t> ownerIndex_;
  std::vector<Run> runs_;
};

}  // namespace vh::ntfs_check
