// The command line of ntfs-image.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace vh::ntfs_image {

// The kinds of files an image can be filled with, in the order they are made.
enum class Mix {
  kMftFragmented,
  kFragmented,
  kAttrList,
  kAttrListNonResident,
  kStreams,
  kSparse,
  kCompressed,
  kBigDirectory,
  kDeep,
};

// The name of a mix on the command line ("mft-fragmented", ...).
const char* MixName(Mix mix);

struct ImageOptions {
  std::string image;
  std::int64_t size = 0;              // bytes
  std::uint32_t clusterSize = 4096;   // bytes
  std::uint64_t seed = 1;
  std::set<Mix> mixes;
  bool stampVersion12 = false;        // stamp NTFS 1.2 in $Volume
  std::int64_t treeFiles = 0;         // files of the tree made after the mixes; none when 0
  std::int64_t treeBytes = 0;         // their sizes together; 0 for half the free space
  int fragmentedPercent = 10;         // of the tree's files, written in interleaved pieces
};

// The words of "create IMAGE ..." as the command line gave them.
struct CreateWords {
  std::string image;
  std::string size;
  std::optional<std::string> cluster, seed, mix, version, files, fileBytes, fragmented;
};

// The options the words ask for; a wrong value raises vh::tool::UsageError.
// Without --mix every mix is made, except compressed files when the clusters
// are too large for compression, and none when --files asks for a tree.
ImageOptions CheckCreateWords(const CreateWords& words);

}  // namespace vh::ntfs_image
