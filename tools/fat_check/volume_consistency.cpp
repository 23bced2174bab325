/*
 * Checks a FAT image's structure from the tool's own reading of it and then with fsck.fat -n. It
 * appends problem lines and collects leaked clusters into Leaks. CheckConsistency runs the checks
 * in a fixed order: FAT copies, the tree walk's problems, chain sizes, cluster owners, then fsck.
 * CheckOwners must come before CheckWithFsck, because fsck's leak-related findings are excused
 * only when leaks.clusters is non-zero.
 */
#include "volume_consistency.h"

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "child_process.h"
#include "fat_image.h"
#include "fat_tree.h"

namespace vh::fat_check {
namespace {

constexpr std::size_t kLeakLinesShown = 10;

void CheckCopies(const fat::FatImage& image, std::vector<std::string>& problems) {
  // Copies are numbered from 1 in messages, so index 1 is reported as "FAT copy 2".
  for (std::uint32_t copy = 1; copy < image.geometry().fatCount; ++copy) {
    if (auto cluster = image.FirstDifference(copy)) {
      problems.push_back("FAT copy " + std::to_string(copy + 1) + " differs from copy 1, first at cluster " +
                         std::to_string(*cluster));
    }
  }
}

void CheckSizes(const fat::FatImage& image, const fat::Tree& tree, std::vector<std::string>& problems) {
  const std::uint64_t cluster = image.geometry().clusterBytes;
  for (const fat::TreeEntry& entry : tree.entries) {
    // Only complete file chains are sized; broken chains are left to the tree walk's problems.
    if (entry.isDirectory || entry.chain.end != fat::ChainEnd::kComplete) continue;
    // Rounds up: 5,000 bytes in 4,096-byte clusters need 2. A first cluster of 0 marks a file with
    // no chain, which is not compared.
    const std::uint64_t needed = (entry.size + cluster - 1) / cluster;
    if (entry.firstCluster != 0 && needed != entry.chain.clusters.size()) {
      problems.push_back(entry.path + ": " + std::to_string(entry.size) + " bytes need " + std::to_string(needed) +
                         " clusters but the chain holds " + std::to_string(entry.chain.clusters.size()));
    }
  }
}

// Every cluster reached from an entry has one owner; the rest of the
// clusters the FAT holds are leaked.
void CheckOwners(const fat::FatImage& image, const fat::Tree& tree, std::vector<std::string>& problems, Leaks& leaks) {
  const fat::FatGeometry& g = image.geometry();
  constexpr std::size_t kNobody = SIZE_MAX;
  // Indexed by cluster number, with two extra slots so numbers up to clusterCount + 1 fit
  // directly.
  std::vector<std::size_t> owner(static_cast<std::size_t>(g.clusterCount) + 2, kNobody);
  std::set<std::pair<std::size_t, std::size_t>> told;
  for (std::size_t index = 0; index < tree.entries.size(); ++index) {
    for (std::uint32_t cluster : tree.entries[index].chain.clusters) {
      std::size_t& first = owner[cluster];
      if (first == kNobody) {
        first = index;
      } else if (told.insert({first, index}).second) {
        problems.push_back("cross-link: " + tree.entries[first].path + " and " + tree.entries[index].path +
                           " share cluster " + std::to_string(cluster));
      }
    }
  }
  std::uint32_t rangeStart = 0;
  // Runs one past the last cluster so that a leaked run reaching the end is closed. rangeStart 0
  // means no open run, since clusters start at 2.
  for (std::uint32_t cluster = 2; cluster <= g.clusterCount + 2; ++cluster) {
    // A leaked cluster is allocated in the FAT, being neither free nor bad, yet reached by no
    // entry.
    const bool leaked = cluster < g.clusterCount + 2 && owner[cluster] == kNobody &&
                        !image.IsFree(image.Entry(cluster)) && !image.IsBad(image.Entry(cluster));
    if (leaked) {
      if (rangeStart == 0) rangeStart = cluster;
      ++leaks.clusters;
      continue;
    }
    // Every leaked cluster is counted, but only the first ten runs are described. A run of 3 to 7
    // closes at cluster 8 as "clusters 3-7".
    if (rangeStart != 0 && leaks.lines.size() < kLeakLinesShown) {
      leaks.lines.push_back("clusters " + std::to_string(rangeStart) + "-" + std::to_string(cluster - 1) +
                            " are allocated in the FAT but no entry reaches them");
    }
    rangeStart = 0;
  }
}

// fsck.fat -n, whose findings are problems except those that leaked
// clusters explain. An indented line continues the finding before it.
void CheckWithFsck(const std::string& path, const Leaks& leaks, std::vector<std::string>& problems) {
  const std::optional<std::string> fsck = tools::FindHostProgram("fsck.fat");
  if (!fsck) {
    problems.push_back("fsck.fat is not installed (Debian package dosfstools)");
    return;
  }
  tools::ChildRun run{*fsck, {"fsck.fat", "-n", path}};
  run.streams = tools::ChildStreams::Captured;
  std::string error;
  std::optional<tools::ChildResult> result = tools::RunChild(run, error);
  if (!result) {
    problems.push_back(error);
    return;
  }
  if (result->exitStatus == 0) return;
  // These fsck lines follow from leaked clusters, so they are excused only when leaks were found.
  static const std::regex kExplainedByLeaks(R"(^(Reclaimed \d+ unused clusters? .*|Free cluster summary wrong.*)$)");
  // fsck's version banner, its unchanged-filesystem notice and its summary line are not findings.
  static const std::regex kChatter(
      R"(^(fsck\.fat \d.*|Leaving filesystem unchanged\.|.*: \d+ files, \d+/\d+ clusters)$)");
  std::vector<std::string> findings;
  bool explained = false;
  // stdout and stderr are read together, stdout first.
  std::istringstream lines(result->output + result->errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || std::regex_match(line, kChatter)) continue;
    if (std::regex_match(line, kExplainedByLeaks) && leaks.clusters > 0) {
      explained = true;
    } else if ((line[0] == ' ' || line[0] == '\t') && !findings.empty()) {
      // An indented line is joined to the finding above with " /" so each finding stays one
      // problem line.
      findings.back() += " /" + line;
    } else {
      findings.push_back(line);
    }
  }
  for (const std::string& finding : findings) problems.push_back("fsck.fat: " + finding);
  // A non-zero status with no findings and no excused line still counts as a problem.
  if (findings.empty() && !explained) {
    problems.push_back("fsck.fat -n ends with status " + std::to_string(result->exitStatus));
  }
}

}  // namespace

void CheckConsistency(const std::string& path, std::vector<std::string>& problems, Leaks& leaks) {
  std::string error;
  auto image = fat::FatImage::Open(path, false, error);
  if (!image) {
    problems.push_back(error);
    return;
  }
  CheckCopies(*image, problems);
  const fat::Tree tree = fat::WalkTree(*image);
  problems.insert(problems.end(), tree.problems.begin(), tree.problems.end());
  CheckSizes(*image, tree, problems);
  CheckOwners(*image, tree, problems, leaks);
  CheckWithFsck(path, leaks, problems);
}

}  // namespace vh::fat_check
