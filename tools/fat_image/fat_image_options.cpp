/*
 * Turns the raw words of the create command into ImageOptions. Each value is checked, and a bad
 * one raises UsageError quoting the text it got. Mix names are matched against MixName, so the
 * names accepted and the names printed come from one switch.
 */
#include "fat_image_options.h"

#include <cctype>
#include <sstream>

#include "tool_command_line.h"

namespace vh::fat_image {
namespace {

using tool::UsageError;

// Every mix, in enum order. It serves both for matching names and as the default set when --mix is
// absent.
constexpr Mix kAllMixes[] = {Mix::kInterleaved,  Mix::kDirectories, Mix::kLongNames, Mix::kDeep,
                             Mix::kBigDirectory, Mix::kAttributes,  Mix::kPagingFile};

std::set<Mix> ParseMixes(const std::string& text) {
  std::set<Mix> mixes;
  std::istringstream words(text);
  // Words are split at commas. A repeated name is inserted once, and an empty word between two
  // commas is unknown. Because std::set orders by the enum, the mixes always run in enum order,
  // whatever order they are given in.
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

std::uint32_t ParseClusterBytes(const std::string& text) {
  const std::uint64_t value = tool::ParseCount(text, "--cluster");
  // value & (value - 1) clears the lowest set bit, so it is zero only for powers of two: 4096
  // passes, 3000 fails.
  if (value < 512 || value > 32768 || (value & (value - 1)) != 0) {
    throw UsageError("--cluster must be a power of two from 512 to 32768, not '" + text + "'");
  }
  return static_cast<std::uint32_t>(value);
}

std::string ParseDrive(const std::string& text) {
  if (text.size() != 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    throw UsageError("--drive must be a drive letter such as C:, not '" + text + "'");
  }
  // The letter comes back in upper case: 'd:' gives 'D:'.
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])))) + ":";
}

}  // namespace

const char* MixName(Mix mix) {
  switch (mix) {
    case Mix::kInterleaved:
      return "interleaved";
    case Mix::kDirectories:
      return "directories";
    case Mix::kLongNames:
      return "long-names";
    case Mix::kDeep:
      return "deep";
    case Mix::kBigDirectory:
      return "bigdir";
    case Mix::kAttributes:
      return "attributes";
    case Mix::kPagingFile:
      return "pagefile";
  }
  return "?";
}

ImageOptions CheckCreateWords(const CreateWords& words) {
  ImageOptions options;
  options.image = words.image;
  if (words.fat != "16" && words.fat != "32") throw UsageError("--fat must be 16 or 32, not '" + words.fat + "'");
  options.fatBits = words.fat == "16" ? 16 : 32;
  options.size = tool::ParseByteSize(words.size, "--size");
  if (words.cluster) options.clusterBytes = ParseClusterBytes(*words.cluster);
  if (words.seed) options.seed = tool::ParseCount(*words.seed, "--seed");
  if (words.mix) {
    options.mixes = ParseMixes(*words.mix);
  } else {
    options.mixes.insert(std::begin(kAllMixes), std::end(kAllMixes));
  }
  if (words.drive) options.drive = ParseDrive(*words.drive);
  // --machine needs the pagefile mix, since it lists that file in the registry. --drive is refused
  // unless --machine comes with it.
  if (words.machine) {
    if (options.mixes.count(Mix::kPagingFile) == 0)
      throw UsageError("--machine lists the paging file: add --mix pagefile");
    options.machine = *words.machine;
  } else if (words.drive) {
    throw UsageError("--drive names the image's drive in the machine given with --machine");
  }
  return options;
}

}  // namespace vh::fat_image
