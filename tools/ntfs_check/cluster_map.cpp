#include "cluster_map.h"

#include <algorithm>
#include <cstdlib>

#include "mft_record.h"
#include "ntfs_names.h"

namespace vh::ntfs_check {
namespace {

// Orphan ranges beyond this many are summed up in one line.
constexpr std::size_t kOrphanRangeLines = 20;

bool InUse(std::span<const std::uint8_t> bitmap, std::int64_t lcn) {
  const auto byte = static_cast<std::size_t>(lcn / 8);
  return byte < bitmap.size() && (bitmap[byte] >> (lcn % 8) & 1) != 0;
}

std::string Clusters(std::int64_t count) { return std::to_string(count) + (count == 1 ? " cluster" : " clusters"); }

struct Tally {
  std::int64_t clusters = 0;
  std::int64_t first = 0;
  void Add(std::int64_t lcn, std::int64_t count) {
    if (clusters == 0 || lcn < first) first = lcn;
    clusters += count;
  }
};

}  // namespace

bool ClusterMap::AddAttribute(ntfs_volume* volume, std::int64_t baseRecord, const ATTR_RECORD& attribute,
                              std::string& why) {
  runlist_element* runlist = ntfs_mapping_pairs_decompress(volume, &attribute, nullptr);
  if (runlist == nullptr) {
    why = "the mapping pairs of its " + AttributeTypeName(le32_to_cpu(attribute.type)) + " attribute are damaged";
    return false;
  }
  const auto key = std::make_tuple(baseRecord, le32_to_cpu(attribute.type), AttributeName(attribute));
  auto [entry, added] = ownerIndex_.emplace(key, owners_.size());
  if (added) owners_.push_back({baseRecord, std::get<1>(key), std::get<2>(key)});
  bool sound = true;
  for (const runlist_element* run = runlist; run->length != 0; ++run) {
    if (run->lcn >= 0) {
      runs_.push_back({run->lcn, run->length, entry->second});
    } else if (run->lcn != LCN_HOLE && run->lcn != LCN_RL_NOT_MAPPED) {
      sound = false;
    }
  }
  std::free(runlist);
  if (!sound) why = "the mapping pairs of its " + AttributeTypeName(std::get<1>(key)) + " attribute are damaged";
  return sound;
}

std::string ClusterMap::Describe(std::size_t owner, const RecordNamer& namer) const {
  const Owner& o = owners_[owner];
  return namer(o.baseRecord) + " " + AttributeTypeName(o.type) + (o.name.empty() ? "" : ":" + o.name);
}

void ClusterMap::CheckOverlaps(const std::vector<Run>& sorted, const RecordNamer& namer,
                               std::vector<std::string>& problems) const {
  std::map<std::pair<std::size_t, std::size_t>, Tally> shared;
  std::vector<const Run*> active;
  for (const Run& run : sorted) {
    std::erase_if(active, [&](const Run* a) { return a->lcn + a->length <= run.lcn; });
    for (const Run* a : active) {
      const std::int64_t overlap = std::min(a->lcn + a->length, run.lcn + run.length) - run.lcn;
      shared[std::minmax(a->owner, run.owner)].Add(run.lcn, overlap);
    }
    active.push_back(&run);
  }
  for (const auto& [owners, tally] : shared) {
    if (owners.first == owners.second) {
      problems.push_back(Describe(owners.first, namer) + " maps " + Clusters(tally.clusters) +
                         " more than once, first at cluster " + std::to_string(tally.first));
    } else {
      problems.push_back("cross-link: " + Describe(owners.first, namer) + " and " + Describe(owners.second, namer) +
                         " both map " + Clusters(tally.clusters) + ", first at cluster " +
                         std::to_string(tally.first));
    }
  }
}

void ClusterMap::CheckMappedAreInUse(std::span<const std::uint8_t> bitmap, std::int64_t clusters,
                                     const RecordNamer& namer, std::vector<std::string>& problems) const {
  std::map<std::size_t, Tally> free;
  std::map<std::size_t, Tally> beyond;
  for (const Run& run : runs_) {
    const std::int64_t end = run.lcn + run.length;
    if (end > clusters) beyond[run.owner].Add(std::max(run.lcn, clusters), end - std::max(run.lcn, clusters));
    for (std::int64_t lcn = run.lcn; lcn < std::min(end, clusters); ++lcn) {
      if (!InUse(bitmap, lcn)) free[run.owner].Add(lcn, 1);
    }
  }
  for (const auto& [owner, tally] : beyond) {
    problems.push_back(Describe(owner, namer) + " maps " + Clusters(tally.clusters) +
                       " beyond the end of the volume (" + std::to_string(clusters) + " clusters), first at cluster " +
                       std::to_string(tally.first));
  }
  for (const auto& [owner, tally] : free) {
    problems.push_back(Describe(owner, namer) + " maps " + Clusters(tally.clusters) +
                       " that $Bitmap marks free, first at cluster " + std::to_string(tally.first));
  }
}

void ClusterMap::FindLeaks(const std::vector<Run>& sorted, std::span<const std::uint8_t> bitmap,
                           std::int64_t clusters, Leaks& leaks) {
  std::size_t ranges = 0;
  std::int64_t unreportedClusters = 0;
  auto reportRange = [&](std::int64_t first, std::int64_t end) {
    leaks.clusters += end - first;
    if (ranges++ < kOrphanRangeLines) {
      leaks.lines.push_back("clusters " + std::to_string(first) + "-" + std::to_string(end - 1) + " (" +
                            Clusters(end - first) + ") are marked in use in $Bitmap but nothing maps them");
    } else {
      unreportedClusters += end - first;
    }
  };
  auto scanGap = [&](std::int64_t from, std::int64_t to) {
    std::int64_t lcn = from;
    while (lcn < to) {
      while (lcn < to && !InUse(bitmap, lcn)) ++lcn;
      const std::int64_t first = lcn;
      while (lcn < to && InUse(bitmap, lcn)) ++lcn;
      if (lcn > first) reportRange(first, lcn);
    }
  };
  std::int64_t covered = 0;
  for (const Run& run : sorted) {
    if (run.lcn > covered) scanGap(covered, std::min(run.lcn, clusters));
    covered = std::max(covered, run.lcn + run.length);
    if (covered >= clusters) break;
  }
  scanGap(covered, clusters);
  if (ranges > kOrphanRangeLines) {
    leaks.lines.push_back("... and " + std::to_string(ranges - kOrphanRangeLines) + " more ranges (" +
                       Clusters(unreportedClusters) + ") marked in use in $Bitmap that nothing maps");
  }
}

void ClusterMap::Check(std::span<const std::uint8_t> bitmap, std::int64_t clusters, const RecordNamer& namer,
                       std::vector<std::string>& problems, Leaks& leaks) const {
  std::vector<Run> sorted = runs_;
  std::sort(sorted.begin(), sorted.end(), [](const Run& a, const Run& b) { return a.lcn < b.lcn; });
  CheckOverlaps(sorted, namer, problems);
  CheckMappedAreInUse(bitmap, clusters, namer, problems);
  FindLeaks(sorted, bitmap, clusters, leaks);
}

}  // namespace vh::ntfs_check
