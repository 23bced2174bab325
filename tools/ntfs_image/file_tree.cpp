// Many files in a tree of folders, for volumes of realistic size: small files
// that stay in their records, larger ones, a few big ones, and a share of all
// of them made at least two clusters long and written in interleaved pieces so
// that they fragment.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cluster_placement.h"
#include "files_in_turns.h"
#include "mix_context.h"

namespace vh::ntfs_image {
namespace {

constexpr std::int64_t kLeastFilesPerFolder = 20;
constexpr std::int64_t kMostFilesPerFolder = 180;
constexpr std::int64_t kLargestSmallFile = 600;  // stays resident in its record
constexpr int kSmallPercent = 60;
constexpr int kBigPerMille = 10;                 // of the larger files: 16 to 64 times their mean
constexpr std::size_t kFragmentedGroup = 4;      // files whose pieces take clusters in turns
constexpr std::int64_t kRecordCostBytes = 1536;  // a file's record and index entry

class TreeMaker {
 public:
  TreeMaker(MixContext& context, const TreeShape& shape)
      : context_(context),
        shape_(shape),
        clusterSize_(context.volume.ClusterSize()),
        random_(context.seed, "tree"),
        pieces_(context.seed, "tree pieces"),
        interleaver_(context.volume.get()) {
    const std::int64_t smallMean = kLargestSmallFile / 2;
    const double perFile = static_cast<double>(shape.fileBytes) / static_cast<double>(shape.files);
    // The mean size is small% * smallMean + large% * (1 - big + big * 40) * largeMean.
    const double largeWeight = (100 - kSmallPercent) / 100.0 * (1 + kBigPerMille / 1000.0 * 39);
    largeMean_ = std::max<std::int64_t>(
        kLargestSmallFile * 2, static_cast<std::int64_t>((perFile - kSmallPercent / 100.0 * smallMean) / largeWeight));
  }

  void Make() {
    ChildPtr tree = context_.TopDirectory("tree");
    const std::int64_t foldersPerTop =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::sqrt(static_cast<double>(shape_.files) / 100.0)));
    for (std::int64_t top = 0; made_ < shape_.files; ++top) {
      char topName[24];
      std::snprintf(topName, sizeof topName, "%04lld", static_cast<long long>(top));
      ChildPtr topFolder = CreateDirectory(tree.get(), topName);
      for (std::int64_t leaf = 0; leaf < foldersPerTop && made_ < shape_.files; ++leaf) {
        char leafName[24];
        std::snprintf(leafName, sizeof leafName, "%04lld", static_cast<long long>(leaf));
        ChildPtr leafFolder = CreateDirectory(topFolder.get(), leafName);
        FillFolder(leafFolder.get(), std::string("/tree/") + topName + "/" + leafName);
        ++folders_;
      }
    }
    context_.summary.push_back(
        "tree: " + std::to_string(made_) + " files in " + std::to_string(folders_) + " folders under /tree, " +
        std::to_string(bytes_ >> 20) + " MiB, " + std::to_string(fragmented_) + " fragmented (" +
        (fragmented_ == 0 ? "none" : std::to_string(leastFragments_) + " to " + std::to_string(mostFragments_)) +
        " fragments each)");
  }

 private:
  void FillFolder(ntfs_inode* folder, const std::string& path) {
    const std::int64_t count =
        std::min(shape_.files - made_, random_.Between(kLeastFilesPerFolder, kMostFilesPerFolder));
    std::vector<PendingFile> group;
    for (std::int64_t i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%07lld.dat", static_cast<long long>(made_++));
      PendingFile file;
      const bool fragment = random_.Between(1, 100) <= shape_.fragmentedPercent;
      file.contents =
          context_.Contents(path + "/" + name, static_cast<std::size_t>(fragment ? FragmentedSize() : NextSize()));
      bytes_ += static_cast<std::int64_t>(file.contents.size());
      file.inode = CreateFile(folder, name);
      file.data = OpenStream(file.inode.get());
      if (!fragment) {
        WriteAt(file.data.get(), 0, file.contents);
        continue;
      }
      group.push_back(std::move(file));
      if (group.size() == kFragmentedGroup) WriteGroup(group);
    }
    if (!group.empty()) WriteGroup(group);
  }

  void WriteGroup(std::vector<PendingFile>& group) {
    fragmented_ += static_cast<std::int64_t>(group.size());
    const FragmentRange fragments = WriteInTurns(group, interleaver_, pieces_, clusterSize_);
    group.clear();
    leastFragments_ = std::min(leastFragments_, fragments.least);
    mostFragments_ = std::max(mostFragments_, fragments.most);
  }

  // Two to six clusters, or a larger file's size when that can be more.
  std::int64_t FragmentedSize() {
    const auto cluster = static_cast<std::int64_t>(clusterSize_);
    return random_.Between(2 * cluster, std::max(6 * cluster, 2 * largeMean_));
  }

  std::int64_t NextSize() {
    if (random_.Between(1, 100) <= kSmallPercent) return random_.Between(0, kLargestSmallFile);
    if (random_.Between(1, 1000) <= kBigPerMille) return random_.Between(16 * largeMean_, 64 * largeMean_);
    return random_.Between(kLargestSmallFile + 1, 2 * largeMean_);
  }

  MixContext& context_;
  TreeShape shape_;
  std::size_t clusterSize_;
  SeededRandom random_;
  SeededRandom pieces_;
  Interleaver interleaver_;
  std::int64_t largeMean_ = 0;
  std::int64_t made_ = 0, folders_ = 0, bytes_ = 0, fragmented_ = 0;
  std::int64_t leastFragments_ = INT64_MAX, mostFragments_ = 0;
};

}  // namespace

std::int64_t DefaultTreeBytes(ntfs_volume* volume, std::int64_t files) {
  return (volume->free_clusters * volume->cluster_size - files * kRecordCostBytes) / 2;
}

void MakeFileTree(MixContext& context, const TreeShape& shape) { TreeMaker(context, shape).Make(); }

}  // namespace vh::ntfs_image
