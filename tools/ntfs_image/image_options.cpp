/*
 * Turns the raw create words into ImageOptions: each word that is present is parsed and
 * range-checked, and a bad value or combination raises UsageError quoting the text. Mixes come
 * from a comma list matched against MixName. The default mix set depends on --files and the
 * cluster size.
 */
#include "image_options.h"

#include <sstream>

#include "tool_command_line.h"

namespace vh::ntfs_image {
namespace {

using tool::UsageError;

// Every mix in enum order; ParseMixes and the default set both draw from it.
constexpr Mix kAllMixes[] = {Mix::kMftFragmented, Mix::kFragmented, Mix::kAttrList, Mix::kAttrListNonResident,
                             Mix::kStreams,       Mix::kSparse,     Mix::kCompressed, Mix::kBigDirectory,
                             Mix::kDeep};

// Above this cluster size the compressed mix is dropped from the default set, and asking for it is
// an error.
constexpr std::uint32_t kLargestCompressedCluster = 4096;
constexpr std::int64_t kMostTreeFiles = 4'000'000;

std::uint32_t ParseClusterSize(const std::string& text) {
  const std::uint64_t value = tool::ParseCount(text, "--cluster");
  // Only these five sizes pass; any other number raises UsageError.
  if (value != 512 && value != 1024 && value != 2048 && value != 4096 && value != 8192) {
    throw UsageError("--cluster must be 512, 1024, 2048, 4096 or 8192, not '" + text + "'");
  }
  return static_cast<std::uint32_t>(value);
}

std::set<Mix> ParseMixes(const std::string& text) {
  std::set<Mix> mixes;
  std::istringstream words(text);
  // Splits at commas; a repeated name adds nothing new to the set, and a word matching no name
  // fails.
  for (std::string word; std::getline(words, word, ',');) {
    bool known = false;
    for (Mix mix : kAllMixes) {
      if (word == MixName(mix)) {
        mixes.insert(mix);
        known = true;
      }
    }
    if (!known) throw UsageError("unknown mix '" + word + "'");
  }
  return mixes;
}

}  // namespace

const char* MixName(Mix mix) {
  switch (mix) {
    case Mix::kMftFragmented: return "mft-fragmented";
    case Mix::kFragmented: return "fragmented";
    case Mix::kAttrList: return "attrlist";
    case Mix::kAttrListNonResident: return "attrlist-nonresident";
    case Mix::kStreams: return "streams";
    case Mix::kSparse: return "sparse";
    case Mix::kCompressed: return "compressed";
    case Mix::kBigDirectory: return "bigdir";
    case Mix::kDeep: return "deep";
  }
  // Reached only for a value outside the named enumerators.
  return "?";
}

ImageOptions CheckCreateWords(const CreateWords& words) {
  ImageOptions options;
  options.image = words.image;
  options.size = static_cast<std::int64_t>(tool::ParseByteSize(words.size, "--size"));
  if (words.cluster) options.clusterSize = ParseClusterSize(*words.cluster);
  if (words.seed) options.seed = tool::ParseCount(*words.seed, "--seed");
  const bool mixGiven = words.mix.has_value();
  if (mixGiven) options.mixes = ParseMixes(*words.mix);
  if (words.version) {
    if (*words.version != "1.2") throw UsageError("--version can only stamp 1.2, not '" + *words.version + "'");
    options.stampVersion12 = true;
  }
  if (words.files) {
    options.treeFiles = static_cast<std::int64_t>(tool::ParseCount(*words.files, "--files"));
    // Zero is refused; a run without a tree simply leaves --files out.
    if (options.treeFiles < 1 || options.treeFiles > kMostTreeFiles) {
      throw UsageError("--files must be 1 to " + std::to_string(kMostTreeFiles) + ", not '" + *words.files + "'");
    }
  }
  if (words.fileBytes) {
    options.treeBytes = static_cast<std::int64_t>(tool::ParseByteSize(*words.fileBytes, "--file-bytes"));
  }
  if (words.fragmented) {
    const std::uint64_t percent = tool::ParseCount(*words.fragmented, "--fragmented");
    if (percent > 100) throw UsageError("--fragmented is a share in percent, not '" + *words.fragmented + "'");
    options.fragmentedPercent = static_cast<int>(percent);
  }
  // The tree's size and share need a tree, so they require --files.
  if ((words.fileBytes || words.fragmented) && !words.files) {
    throw UsageError("--file-bytes and --fragmented need --files");
  }
  const bool compressionPossible = options.clusterSize <= kLargestCompressedCluster;
  // No --mix and no tree means every mix; with --files alone the set stays empty and only the tree
  // is made.
  if (!mixGiven && options.treeFiles == 0) {
    options.mixes.insert(std::begin(kAllMixes), std::end(kAllMixes));
    if (!compressionPossible) options.mixes.erase(Mix::kCompressed);
  } else if (!compressionPossible && options.mixes.count(Mix::kCompressed) != 0) {
    throw UsageError("compressed files need clusters of 4096 bytes or less");
  }
  return options;
}

}  // namespace vh::ntfs_image
