// fat-image: makes a FAT16 or FAT32 image with mkfs.fat and fills it through
// mtools with a chosen mix of fragmented and otherwise demanding content.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "fat_image_options.h"
#include "image_builder.h"
#include "tool_command_line.h"

namespace {

using namespace vh::fat_image;
using namespace vh::tool;

constexpr const char* kUsage =
    "usage: fat-image create IMAGE --fat 16|32 --size SIZE [--cluster BYTES] [--seed N] [--mix MIX,...]\n"
    "                 [--machine DIR [--drive X:]]\n"
    "SIZE is bytes or a number with K, M or G; BYTES a power of two from 512 to 32768\n"
    "(2048 unless given). The count of clusters decides the FAT width: FAT16 takes 4085 to\n"
    "65524 clusters, FAT32 more. MIX is one of interleaved, directories, long-names, deep,\n"
    "bigdir, attributes, pagefile; without --mix all are made. --machine lists the paging\n"
    "file in that machine's registry (PagingFiles), as drive X: (C: unless given).\n"
    "The same arguments always make the same image. IMAGE must not exist yet.\n"
    "exit status: 0 made, 1 failed, 2 wrong command line\n";

}  // namespace

int main(int argc, char** argv) {
  auto tool = NewTool("fat-image", kUsage);
  tool->require_subcommand(1);
  CreateWords words;
  CLI::App* create = AddSubcommand(*tool, "create", kUsage);
  create->add_option("IMAGE", words.image)->required();
  create->add_option("--fat", words.fat)->required();
  create->add_option("--size", words.size)->required();
  create->add_option("--cluster", words.cluster);
  create->add_option("--seed", words.seed);
  create->add_option("--mix", words.mix);
  create->add_option("--machine", words.machine);
  create->add_option("--drive", words.drive);
  // A value from ParseCommandLine ends the run with that status; only an empty result lets the
  // program go on.
  if (auto done = ParseCommandLine(*tool, argc, argv)) return *done;
  ImageOptions options;
  try {
    // Bad values found by CheckCreateWords are reported as usage errors, with exit status 2,
    // unlike failures during the build.
    options = CheckCreateWords(words);
  } catch (const UsageError& error) {
    return ReportUsageError(*tool, error.what());
  }
  std::error_code ignored;
  // An existing image is refused, so the removal on failure below only ever deletes a file this
  // run made. An error while checking counts as absent, because the error_code overload then
  // returns false.
  if (std::filesystem::exists(options.image, ignored)) {
    std::cerr << "fat-image: " << options.image << " exists already\n";
    return kExitFailed;
  }
  try {
    // Summary lines are printed only after BuildImage returns, so a failed build prints none of
    // them.
    for (const std::string& line : BuildImage(options)) std::cout << line << '\n';
  } catch (const std::exception& failure) {
    ::unlink(options.image.c_str());
    std::cerr << "fat-image: " << options.image << ": " << failure.what() << " (image removed)\n";
    return kExitFailed;
  }
  return kExitDone;
}
