// The command line of fat-image.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace vh::fat_image {

// The kinds of content an image can be filled with, in the order they are made.
enum class Mix {
  kInterleaved,  // files whose pieces alternate with each other's
  kDirectories,  // directories (and FAT32's root) that grow in turns and so lie in pieces
  kLongNames,
  kDeep,
  kBigDirectory,
  kAttributes,  // hidden, system and read-only files and a hidden folder
  kPagingFile,  // a fragmented pagefile.sys in the root
};

const char* MixName(Mix mix);

struct ImageOptions {
  std::string image;
  int fatBits = 16;
  std::uint64_t size = 0;  // bytes
  std::uint32_t clusterBytes = 2048;
  std::uint64_t seed = 1;
  std::set<Mix> mixes;
  std::string machine;       // a machine folder whose registry lists the paging file; empty for none
  std::string drive = "C:";  // the machine's drive letter of the image
};

struct CreateWords {
  std::string image;
  std::string fat;
  std::string size;
  std::optional<std::string> cluster, seed, mix, machine, drive;
};

// The options the words ask for; a wrong value raises vh::tool::UsageError.
// Without --mix every mix is made.
ImageOptions CheckCreateWords(const CreateWords& words);

}  // namespace vh::fat_image
