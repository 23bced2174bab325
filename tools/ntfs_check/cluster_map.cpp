/*
 * Checks non-resident attributes' clusters against $Bitmap in two passes. Mark decodes each
 * runlist into mapped_, a bit per cluster, and records clusters that were already set in
 * mappedAgain_; a run past the volume's end sets mapsBeyond_. FindSuspects then reports clusters
 * that are in use but unmapped as leaks. It also builds suspects_, the clusters mapped twice or
 * mapped but free. Only when there are suspects or runs past the end does the caller make a second
 * pass with Keep, which stores the runs that touch them under one owner per attribute. Check sorts
 * those runs and reports cross-links, double maps, free clusters and clusters beyond the end.
 */
#include "cluster_map.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "mft_record.h"
#include "ntfs_names.h"

namespace vh::ntfs_check {
namespace {

// Orphan ranges beyond this many are summed up in one line.
constexpr std::size_t kOrphanRangeLines = 20;

// Bit lcn % 8 of byte lcn / 8, lowest bit first: cluster 13 is bit 5 of byte 1. A cluster past the
// bitmap's end counts as free.
bool InUse(std::span<const std::uint8_t> bitmap, std::int64_t lcn) {
  const auto byte = static_cast<std::size_t>(lcn / 8);
  return byte < bitmap.size() && (bitmap[byte] >> (lcn % 8) & 1) != 0;
}

std::string Clusters(std::int64_t count) { return std::to_string(count) + (count == 1 ? " cluster" : " clusters"); }

// The first Add sets first because clusters is still 0. Each later Add keeps the lowest lcn seen.
struct Tally {
  std::int64_t clusters = 0;
  std::int64_t first = 0;
  void Add(std::int64_t lcn, std::int64_t count) {
    if (clusters == 0 || lcn < first) first = lcn;
    clusters += count;
  }
};

std::string DamagedPairs(const ATTR_RECORD& attribute) {
  return "the mapping pairs of its " + AttributeTypeName(le32_to_cpu(attribute.type)) + " attribute are damaged";
}

// The 64 bits of $Bitmap for clusters 64 * word on, zero past its end.
std::uint64_t BitmapWord(std::span<const std::uint8_t> bitmap, std::size_t word) {
  std::uint64_t bits = 0;
  // Byte k lands in bits 8k to 8k+7, so bit i of word w is cluster 64 * w + i, the same layout as
  // mapped_.
  for (std::size_t byte = 0; byte < 8 && word * 8 + byte < bitmap.size(); ++byte) {
    bits |= std::uint64_t{bitmap[word * 8 + byte]} << (8 * byte);
  }
  return bits;
}

// Calls found with each range of set bits, given word by word, below the
// cluster count.
void ForEachRange(std::int64_t clusters, const std::function<std::uint64_t(std::size_t word)>& bits,
                  const std::function<void(std::int64_t first, std::int64_t end)>& found) {
  // The start of a range of set bits still open across word boundaries, or -1 when none is open.
  std::int64_t open = -1;
  const auto words = static_cast<std::size_t>((clusters + 63) / 64);
  for (std::size_t word = 0; word < words; ++word) {
    std::uint64_t set = bits(word);
    const std::int64_t base = static_cast<std::int64_t>(word) * 64;
    // Clears the bits at and past the cluster count in the last word. With 100 clusters, word 1
    // keeps 36 bits. The condition keeps the shift below 64.
    if (clusters - base < 64) set &= (std::uint64_t{1} << (clusters - base)) - 1;
    for (int at = 0; at < 64;) {
      const std::uint64_t rest = set >> at;
      if (open < 0) {
        if (rest == 0) break;
        // Jumps to the next set bit, which opens a range.
        at += std::countr_zero(rest);
        open = base + at;
      } else {
        // Counts the set bits from at onward. If they reach bit 64 the range carries into the next
        // word; otherwise it ends at base + at.
        const int ones = std::countr_one(rest);
        at += ones;
        if (at == 64) break;
        found(open, base + at);
        open = -1;
      }
    }
  }
  // A range that runs up to the last cluster is closed at the cluster count.
  if (open >= 0) found(open, clusters);
}

// Extends the last range when the new one starts at its end, so clusters 5, 6 and 7 found one by
// one become (5, 8).
void AddRange(std::vector<std::pair<std::int64_t, std::int64_t>>& ranges, std::int64_t first, std::int64_t end) {
  if (!ranges.empty() && ranges.back().second == first) {
    ranges.back().second = end;
  } else {
    ranges.emplace_back(first, end);
  }
}

}  // namespace

// A negative count becomes 0. The word count rounds up, so 100 clusters take 2 words.
ClusterMap::ClusterMap(std::int64_t clusters)
    : clusters_(std::max<std::int64_t>(clusters, 0)), mapped_(static_cast<std::size_t>((clusters_ + 63) / 64)) {}

void ClusterMap::MarkRange(std::int64_t first, std::int64_t end) {
  for (std::int64_t lcn = first; lcn < end;) {
    const auto word = static_cast<std::size_t>(lcn / 64);
    const int bit = static_cast<int>(lcn % 64);
    // The bits taken from this word. For first 60 and end 70, word 0 takes bits 60 to 63 (4 bits),
    // then word 1 takes bits 0 to 5 (6 bits).
    const std::int64_t take = std::min<std::int64_t>(64 - bit, end - lcn);
    // A full word is special-cased because shifting 1 by 64 is undefined.
    const std::uint64_t mask = (take == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << take) - 1) << bit;
    // Bits already set before the OR are clusters mapped again. Each one is recorded, lowest
    // first, by clearing the lowest set bit in turn.
    for (std::uint64_t again = mapped_[word] & mask; again != 0; again &= again - 1) {
      const std::int64_t cluster = static_cast<std::int64_t>(word) * 64 + std::countr_zero(again);
      AddRange(mappedAgain_, cluster, cluster + 1);
    }
    mapped_[word] |= mask;
    lcn += take;
  }
}

bool ClusterMap::Mark(ntfs_volume* volume, const ATTR_RECORD& attribute, std::string& why) {
  // A null runlist means the mapping pairs could not be decoded. A decoded runlist is released
  // below with std::free.
  runlist_element* runlist = ntfs_mapping_pairs_decompress(volume, &attribute, nullptr);
  if (runlist == nullptr) {
    why = DamagedPairs(attribute);
    return false;
  }
  bool sound = true;
  // The runlist ends at an element of length 0.
  for (const runlist_element* run = runlist; run->length != 0; ++run) {
    if (run->lcn >= 0) {
      // The run is clipped to the volume so mapped_ is never indexed past its end; the overflow
      // itself is only noted in mapsBeyond_. A run that starts past the end marks nothing.
      if (run->lcn + run->length > clusters_) mapsBeyond_ = true;
      MarkRange(std::min(run->lcn, clusters_), std::min(run->lcn + run->length, clusters_));
    } else if (run->lcn != LCN_HOLE && run->lcn != LCN_RL_NOT_MAPPED) {
      sound = false;
    }
  }
  std::free(runlist);
  if (!sound) why = DamagedPairs(attribute);
  return sound;
}

// suspects_ is sorted and its ranges apart. upper_bound finds the first range ending after lcn,
// and the run touches it if that range starts before lcn + length. With suspect (10, 20), lcn 5
// and length 6 touches; length 5 does not.
bool ClusterMap::TouchesSuspect(std::int64_t lcn, std::int64_t length) const {
  auto after = std::upper_bound(suspects_.begin(), suspects_.end(), lcn,
                                [](std::int64_t cluster, const Range& range) { return cluster < range.second; });
  return after != suspects_.end() && after->first < lcn + length;
}

void ClusterMap::Keep(ntfs_volume* volume, std::int64_t baseRecord, const ATTR_RECORD& attribute) {
  runlist_element* runlist = ntfs_mapping_pairs_decompress(volume, &attribute, nullptr);
  // Damaged mapping pairs are skipped here because the first pass already reported them.
  if (runlist == nullptr) return;
  const auto key = std::make_tuple(baseRecord, le32_to_cpu(attribute.type), AttributeName(attribute));
  for (const runlist_element* run = runlist; run->length != 0; ++run) {
    // Only runs past the volume's end or touching a suspect are kept. Holes and other negative
    // lcns are skipped.
    if (run->lcn < 0 || (run->lcn + run->length <= clusters_ && !TouchesSuspect(run->lcn, run->length))) continue;
    // One owner per base record, attribute type and name, so the runs of one attribute spread over
    // extent records share an index into owners_.
    auto [entry, added] = ownerIndex_.emplace(key, owners_.size());
    if (added) owners_.push_back({baseRecord, std::get<1>(key), std::get<2>(key)});
    runs_.push_back({run->lcn, run->length, entry->second});
  }
  std::free(runlist);
}

std::string ClusterMap::Describe(std::size_t owner, const RecordNamer& namer) const {
  const Owner& o = owners_[owner];
  return namer(o.baseRecord) + " " + AttributeTypeName(o.type) + (o.name.empty() ? "" : ":" + o.name);
}

void ClusterMap::CheckOverlaps(const std::vector<Run>& sorted, const RecordNamer& namer,
                               std::vector<std::string>& problems) const {
  // Keyed by the two owners in min/max order, so A with B and B with A tally together. An owner
  // paired with itself is a double map.
  std::map<std::pair<std::size_t, std::size_t>, Tally> shared;
  std::vector<const Run*> active;
  for (const Run& run : sorted) {
    // The runs are sorted by start, so an active run that ends at or before this start cannot
    // overlap this run or any later one.
    std::erase_if(active, [&](const Run* a) { return a->lcn + a->length <= run.lcn; });
    for (const Run* a : active) {
      // The shared part runs from run.lcn to the earlier end. Active run (10, length 10) and run
      // (15, length 10) share min(20, 25) - 15 = 5 clusters from 15.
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

void ClusterMap::CheckMappedAreInUse(std::span<const std::uint8_t> bitmap, const RecordNamer& namer,
                                     std::vector<std::string>& problems) const {
  const std::int64_t clusters = clusters_;
  std::map<std::size_t, Tally> free;
  std::map<std::size_t, Tally> beyond;
  for (const Run& run : runs_) {
    const std::int64_t end = run.lcn + run.length;
    // Only the part past the end is tallied, starting at the later of lcn and the cluster count.
    if (end > clusters) beyond[run.owner].Add(std::max(run.lcn, clusters), end - std::max(run.lcn, clusters));
    // Only the in-volume part is checked against $Bitmap, cluster by cluster.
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

bool ClusterMap::FindSuspects(std::span<const std::uint8_t> bitmap, Leaks& leaks) {
  std::size_t ranges = 0;
  std::int64_t unreportedClusters = 0;
  // Leaks are bits set in $Bitmap that no attribute maps.
  ForEachRange(
      clusters_, [&](std::size_t word) { return BitmapWord(bitmap, word) & ~mapped_[word]; },
      [&](std::int64_t first, std::int64_t end) {
        leaks.clusters += end - first;
        // The first kOrphanRangeLines ranges get a line each; the rest are summed. For 25 ranges
        // that is 20 lines plus "... and 5 more ranges".
        if (ranges++ < kOrphanRangeLines) {
          leaks.lines.push_back("clusters " + std::to_string(first) + "-" + std::to_string(end - 1) + " (" +
                                Clusters(end - first) + ") are marked in use in $Bitmap but nothing maps them");
        } else {
          unreportedClusters += end - first;
        }
      });
  if (ranges > kOrphanRangeLines) {
    leaks.lines.push_back("... and " + std::to_string(ranges - kOrphanRangeLines) + " more ranges (" +
                          Clusters(unreportedClusters) + ") marked in use in $Bitmap that nothing maps");
  }
  // Suspects start as the clusters mapped again, then gain the clusters mapped but marked free.
  suspects_ = mappedAgain_;
  ForEachRange(
      clusters_, [&](std::size_t word) { return mapped_[word] & ~BitmapWord(bitmap, word); },
      [&](std::int64_t first, std::int64_t end) { suspects_.emplace_back(first, end); });
  // Sorting and merging ranges that overlap or touch gives the sorted, apart order that
  // TouchesSuspect's binary search needs.
  std::sort(suspects_.begin(), suspects_.end());
  std::vector<Range> merged;
  for (const Range& range : suspects_) {
    if (!merged.empty() && range.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  suspects_ = std::move(merged);
  // Also true with no suspects when a run reaches past the volume, because only the second pass
  // can name its attribute.
  return mapsBeyond_ || !suspects_.empty();
}

void ClusterMap::Check(std::span<const std::uint8_t> bitmap, const RecordNamer& namer,
                       std::vector<std::string>& problems) const {
  // A sorted copy, since Check is const and the sweep in CheckOverlaps needs the runs ordered by
  // start.
  std::vector<Run> sorted = runs_;
  std::sort(sorted.begin(), sorted.end(), [](const Run& a, const Run& b) { return a.lcn < b.lcn; });
  CheckOverlaps(sorted, namer, problems);
  CheckMappedAreInUse(bitmap, namer, problems);
}

}  // namespace vh::ntfs_check
