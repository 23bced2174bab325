// What every mix of files gets to work with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntfs_writer.h"
#include "seeded_random.h"

namespace vh::ntfs_image {

struct MixContext {
  WritableVolume& volume;
  ntfs_inode* root;  // open while the mixes are made
  std::uint64_t seed;
  std::vector<std::string>& summary;  // one line per mix made

  // A new folder in the root for one mix's files.
  ChildPtr TopDirectory(const std::string& name) const { return CreateDirectory(root, name); }
  // The contents of one stream; the same path and stream always get the same bytes.
  std::vector<std::uint8_t> Contents(const std::string& path, std::size_t size) const {
    SeededRandom random(seed, path);
    return random.Bytes(size);
  }
};

// The files of the tree mix and how many of the larger ones fragment.
struct TreeShape {
  std::int64_t files = 0;
  std::int64_t fileBytes = 0;  // their sizes together, near enough
  int fragmentedPercent = 0;
};

// Half of the volume's free space after the files' records: the tree's bytes
// unless the command line chose them.
std::int64_t DefaultTreeBytes(ntfs_volume* volume, std::int64_t files);

void MakeFileTree(MixContext& context, const TreeShape& shape);
void MakeFragmentedMft(MixContext& context);
void MakeFragmentedFiles(MixContext& context);
void MakeAttributeListFile(MixContext& context, bool nonResidentList);
void MakeNamedStreams(MixContext& context);
void MakeSparseFiles(MixContext& context);
void MakeCompressedFiles(MixContext& context);
void MakeBigDirectory(MixContext& context);
void MakeDeepPath(MixContext& context);

}  // namespace vh::ntfs_image
