// ntfs-image: makes an NTFS image with mkntfs and fills it through
// libntfs-3g with a chosen mix of fragmented and otherwise demanding files.
// First: libntfs-3g's headers define min and max macros that CLI11 cannot take.
#include "tool_command_line.h"

#include <unistd.h>

#include <iostream>

#include "image_builder.h"
#include "image_options.h"
#include "mkntfs_runner.h"
#include "ntfs_writer.h"

namespace {

using namespace vh::ntfs_image;
using namespace vh::tool;

// One text serves as the help of the tool and of the create subcommand, and the help command
// prints it too.
constexpr const char* kUsage =
    "usage: ntfs-image create IMAGE --size SIZE [--cluster 512|1024|2048|4096|8192] [--seed N]\n"
    "                  [--mix MIX,...] [--version 1.2] [--files N [--file-bytes SIZE] [--fragmented PERCENT]]\n"
    "SIZE is bytes or a number with K, M, G or T. MIX is one of mft-fragmented, fragmented,\n"
    "attrlist, attrlist-nonresident, streams, sparse, compressed, bigdir, deep;\n"
    "without --mix all are made (compressed only with clusters of 4096 bytes or less).\n"
    "--version 1.2 stamps NTFS 1.2; ntfs-image --version shows the tool's version.\n"
    "--files N makes N files (up to 4,000,000) in a tree of folders under /tree, without the mixes unless\n"
    "--mix names them: most small, some large, a few big, SIZE bytes together (default half the free\n"
    "space), and PERCENT of them (default 10) two clusters or longer and written in interleaved pieces.\n"
    "The same arguments always make the same image. IMAGE must not exist yet.\n"
    "exit status: 0 made, 1 failed, 2 wrong command line\n";

}  // namespace

int main(int argc, char** argv) {
  auto tool = NewTool("ntfs-image", kUsage);
  // Exactly one subcommand, create or help, must be given.
  tool->require_subcommand(1);
  CreateWords words;
  // create's own --version stamps the volume's version.
  CLI::App* create = AddSubcommand(*tool, "create", kUsage, false);
  // These options only capture strings; CheckCreateWords parses and checks them afterwards.
  create->add_option("IMAGE", words.image)->required();
  create->add_option("--size", words.size)->required();
  create->add_option("--cluster", words.cluster);
  create->add_option("--seed", words.seed);
  create->add_option("--mix", words.mix);
  create->add_option("--version", words.version);
  create->add_option("--files", words.files);
  create->add_option("--file-bytes", words.fileBytes);
  create->add_option("--fragmented", words.fragmented);
  // "help" is kept as a command for those who used it before --help.
  const CLI::App* help = tool->add_subcommand("help", kUsage);
  // A value here is an exit status to return at once, before any image is touched.
  if (auto done = ParseCommandLine(*tool, argc, argv)) return *done;
  if (help->parsed()) {
    std::cout << kUsage;
    return kExitDone;
  }
  ImageOptions options;
  try {
    // A UsageError is reported through the tool and its status returned before any image is made.
    options = CheckCreateWords(words);
  } catch (const UsageError& error) {
    return ReportUsageError(*tool, error.what());
  }
  // libntfs-3g logs go to stderr with the informational, progress, quiet and verbose levels
  // switched off, which leaves stdout to the summary.
  ntfs_log_set_handler(ntfs_log_handler_stderr);
  ntfs_log_clear_levels(NTFS_LOG_LEVEL_INFO | NTFS_LOG_LEVEL_PROGRESS | NTFS_LOG_LEVEL_QUIET | NTFS_LOG_LEVEL_VERBOSE);
  std::string error;
  // The blank image is made first; on failure, error holds the reason and nothing is filled.
  if (!MakeBlankVolume(options.image, options.size, options.clusterSize, error)) {
    std::cerr << "ntfs-image: " << error << '\n';
    return kExitFailed;
  }
  // Summary lines print only after FillImage returns, so a failing run prints none; on VolumeError
  // the partly filled image is unlinked, so no half-made image is left.
  try {
    for (const std::string& line : FillImage(options)) std::cout << line << '\n';
  } catch (const VolumeError& failure) {
    ::unlink(options.image.c_str());
    std::cerr << "ntfs-image: " << options.image << ": " << failure.what() << " (image removed)\n";
    return kExitFailed;
  }
  return kExitDone;
}
