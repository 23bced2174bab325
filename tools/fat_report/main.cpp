// fat-report IMAGE [--picture FILE]: how fragmented a FAT volume is, read by
// the FAT tools' own reader: files and directories whose clusters lie in more
// than one piece, how the free space is scattered, and a picture of the
// clusters. Shown before and after a boot-time run.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cluster_picture.h"
#include "fat_image.h"
#include "fat_tree.h"
#include "tool_command_line.h"

namespace {

using vh::tools::ClusterUse;

// Totals for either files or directories. Only entries with at least one cluster are counted, and
// pieces adds up the number of Extents of each.
struct PieceFigures {
  long long count = 0;       // with clusters
  long long fragmented = 0;  // in more than one piece
  long long pieces = 0;
};

struct FreeFigures {
  long long clusters = 0;
  long long runs = 0;
  long long largest = 0;
};

// Matches only the root's pagefile.sys, without regard to case.
bool IsPagingFile(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "/pagefile.sys";
}

FreeFigures CountFree(const vh::fat::FatImage& image) {
  FreeFigures f;
  long long run = 0;
  // One past the last cluster, since clusters run from 2 to clusterCount + 1. The loop also visits
  // end itself, as a sentinel that closes a run reaching the last cluster.
  const std::uint32_t end = image.geometry().clusterCount + 2;
  for (std::uint32_t cluster = 2; cluster <= end; ++cluster) {
    if (cluster < end && image.IsFree(image.Entry(cluster))) {
      ++run;
      ++f.clusters;
      continue;
    }
    // For example, take clusters 2 and 3 free, 4 used, 5 free, with end 6. Cluster 4 closes a run
    // of 2 and the sentinel closes a run of 1: 3 free clusters in 2 runs, the largest 2.
    if (run > 0) ++f.runs;
    f.largest = std::max(f.largest, run);
    run = 0;
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  auto tool = vh::tool::NewTool("fat-report",
                                "usage: fat-report IMAGE [--picture FILE]\n"
                                "the fragmented files and directories and the free-space runs of a FAT volume;\n"
                                "--picture draws its clusters as a PNG\n"
                                "exit status: 0 done, 1 failed, 2 wrong command line\n");
  std::string path, picture;
  tool->add_option("IMAGE", path)->required();
  tool->add_option("--picture", picture);
  if (auto done = vh::tool::ParseCommandLine(*tool, argc, argv)) return *done;
  std::string error;
  auto image = vh::fat::FatImage::Open(path, false, error);
  if (!image) {
    std::fprintf(stderr, "fat-report: %s\n", error.c_str());
    return vh::tool::kExitFailed;
  }
  const vh::fat::FatGeometry& g = image->geometry();
  const vh::fat::Tree tree = vh::fat::WalkTree(*image);
  // uses is indexed by cluster - 2.
  std::vector<ClusterUse> uses(g.clusterCount, ClusterUse::kFree);
  for (std::uint32_t cluster = 2; cluster < g.clusterCount + 2; ++cluster) {
    const std::uint32_t entry = image->Entry(cluster);
    // Clusters in use start as unowned, and the tree walk below overwrites those that its chains
    // reach. Whatever stays unowned is held in the FAT but reached by no entry. Bad clusters keep
    // the kFree mark.
    if (!image->IsFree(entry) && !image->IsBad(entry)) uses[cluster - 2] = ClusterUse::kUnowned;
  }
  PieceFigures files, directories;
  std::vector<std::string> fragmentedLines;
  for (const vh::fat::TreeEntry& entry : tree.entries) {
    const long long pieces = static_cast<long long>(vh::fat::Extents(entry.chain.clusters).size());
    // Entries without clusters, such as empty files, are left out of all the figures and of the
    // picture.
    if (pieces == 0) continue;
    PieceFigures& figures = entry.isDirectory ? directories : files;
    ++figures.count;
    figures.pieces += pieces;
    const bool fragmented = pieces > 1;
    ClusterUse use = entry.isDirectory ? (fragmented ? ClusterUse::kFragmentedDirectory : ClusterUse::kDirectory)
                                       : (fragmented ? ClusterUse::kFragmentedFile : ClusterUse::kContiguousFile);
    // The paging file gets its own mark whether it is fragmented or not, yet it is still counted
    // among the files above.
    if (IsPagingFile(entry.path)) use = ClusterUse::kPagingFile;
    for (std::uint32_t cluster : entry.chain.clusters) uses[cluster - 2] = use;
    if (fragmented) {
      ++figures.fragmented;
      fragmentedLines.push_back(std::string(entry.isDirectory ? "directory " : "file ") + entry.path + ": " +
                                std::to_string(pieces) + " pieces");
    }
  }
  const FreeFigures free = CountFree(*image);
  std::printf("%s: FAT%d, %u clusters of %u bytes\n", path.c_str(), g.fatBits, g.clusterCount, g.clusterBytes);
  std::printf("  files with data on disk: %lld, fragmented: %lld, pieces in all: %lld\n", files.count, files.fragmented,
              files.pieces);
  std::printf("  directories with clusters: %lld, fragmented: %lld, pieces in all: %lld\n", directories.count,
              directories.fragmented, directories.pieces);
  std::printf("  free space: %lld clusters in %lld runs, the largest %lld clusters\n", free.clusters, free.runs,
              free.largest);
  for (const std::string& line : fragmentedLines) std::printf("  fragmented %s\n", line.c_str());
  for (const std::string& line : tree.problems) std::printf("  unreadable: %s\n", line.c_str());
  if (!picture.empty()) {
    if (!vh::tools::DrawClusterPicture(uses, picture, error)) {
      std::fprintf(stderr, "fat-report: %s\n", error.c_str());
      return vh::tool::kExitFailed;
    }
    // ClustersPerCell gives how many clusters each picture cell stands for, for this cluster
    // count.
    std::printf("  picture: %s, %llu clusters a cell: %s\n", picture.c_str(),
                static_cast<unsigned long long>(vh::tools::ClustersPerCell(uses.size())),
                vh::tools::ClusterPictureLegend(uses).c_str());
  }
  // Unreadable parts of the tree make the run fail, even though the full report has been printed.
  return tree.problems.empty() ? vh::tool::kExitDone : vh::tool::kExitFailed;
}
