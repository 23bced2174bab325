// A directory with enough entries for several index blocks, and a deep path.
#include <cstdio>

#include "mix_context.h"

namespace vh::ntfs_image {
namespace {

// Enough entries that the $I30 index spills into an index allocation of several blocks;
// MakeBigDirectory throws if none was made.
constexpr int kBigDirectoryEntries = 400;
// Each entry's contents take between 0 and this many bytes, drawn from the folder's own seeded
// stream, so names and sizes repeat for a given seed.
constexpr std::int64_t kLargestEntryFile = 2000;
constexpr int kDepth = 24;
constexpr std::size_t kLeafSize = 3000;

}  // namespace

void MakeBigDirectory(MixContext& context) {
  const std::string folder = "bigdir";
  ChildPtr directory = context.TopDirectory(folder);
  SeededRandom random(context.seed, folder);
  for (int i = 1; i <= kBigDirectoryEntries; ++i) {
    char name[40];
    // The four-digit counter keeps names unique, and the upper 32 bits of the next random value
    // add eight hex digits, so every name is 23 characters.
    std::snprintf(name, sizeof name, "entry-%04d-%08llx.txt", i, static_cast<unsigned long long>(random.Next() >> 32));
    ChildPtr file = CreateFile(directory.get(), name);
    AttrPtr data = OpenStream(file.get());
    WriteAt(data.get(), 0, context.Contents("/" + folder + "/" + name,
                                            static_cast<std::size_t>(random.Between(0, kLargestEntryFile))));
  }
  AttrPtr index(ntfs_attr_open(directory.get(), AT_INDEX_ALLOCATION, NTFS_INDEX_I30, 4));
  if (!index) throw VolumeError("/" + folder + " has no index allocation");
  // Allocated index bytes divided by the index record size, e.g. 16384 over 4096 gives 4 blocks.
  const std::int64_t blocks = index->data_size / context.volume.get()->indx_record_size;
  context.summary.push_back("bigdir: " + std::to_string(kBigDirectoryEntries) + " files in /" + folder + ", index in " +
                            std::to_string(blocks) + " blocks");
}

void MakeDeepPath(MixContext& context) {
  // Every level stays open until the leaf is made, and levels are closed
  // innermost first, each through its own open parent.
  std::vector<ChildPtr> levels;
  levels.push_back(context.TopDirectory("deep"));
  std::string path = "/deep";
  for (int level = 1; level <= kDepth; ++level) {
    char name[24];
    std::snprintf(name, sizeof name, "level-%02d", level);
    levels.push_back(CreateDirectory(levels.back().get(), name));
    path += '/';
    path += name;
  }
  path += "/leaf.txt";
  {
    // This scope closes the leaf's stream and record before any level is popped.
    ChildPtr leaf = CreateFile(levels.back().get(), "leaf.txt");
    AttrPtr data = OpenStream(leaf.get());
    WriteAt(data.get(), 0, context.Contents(path, kLeafSize));
  }
  while (!levels.empty()) levels.pop_back();
  // Counts /deep plus the 24 levels as 25 levels; the path is 5 + 24 × 9 + 9 = 230 characters.
  context.summary.push_back("deep: " + path + " (" + std::to_string(kDepth + 1) + " levels, " +
                            std::to_string(path.size()) + " characters)");
}

}  // namespace vh::ntfs_image
