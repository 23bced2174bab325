// ntfs-image: makes an NTFS image with mkntfs and fills it through
// libntfs-3g with a chosen mix of fragmented and otherwise demanding files.
#include <unistd.h>

#include <iostream>

#include "image_builder.h"
#include "image_options.h"
#include "mkntfs_runner.h"
#include "ntfs_writer.h"

namespace {

using namespace vh::ntfs_image;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadUsage = 2;

void PrintUsage(std::ostream& out) {
  out << "usage: ntfs-image create IMAGE --size SIZE [--cluster 512|1024|2048|4096|8192] [--seed N]\n"
         "                  [--mix MIX,...] [--version 1.2]\n"
         "SIZE is bytes or a number with K, M or G. MIX is one of mft-fragmented, fragmented,\n"
         "attrlist, attrlist-nonresident, streams, sparse, compressed, bigdir, deep;\n"
         "without --mix all are made (compressed only with clusters of 4096 bytes or less).\n"
         "The same arguments always make the same image. IMAGE must not exist yet.\n"
         "exit status: 0 made, 1 failed, 2 wrong command line\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
    PrintUsage(std::cout);
    return kExitDone;
  }
  ImageOptions options;
  try {
    if (args.empty() || args[0] != "create") throw UsageError("the only command is create");
    options = ParseCreateArguments(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const UsageError& error) {
    std::cerr << "ntfs-image: " << error.what() << '\n';
    PrintUsage(std::cerr);
    return kExitBadUsage;
  }
  ntfs_log_set_handler(ntfs_log_handler_stderr);
  ntfs_log_clear_levels(NTFS_LOG_LEVEL_INFO | NTFS_LOG_LEVEL_PROGRESS | NTFS_LOG_LEVEL_QUIET | NTFS_LOG_LEVEL_VERBOSE);
  std::string error;
  if (!MakeBlankVolume(options.image, options.size, options.clusterSize, error)) {
    std::cerr << "ntfs-image: " << error << '\n';
    return kExitFailed;
  }
  try {
    for (const std::string& line : FillImage(options)) std::cout << line << '\n';
  } catch (const VolumeError& failure) {
    ::unlink(options.image.c_str());
    std::cerr << "ntfs-image: " << options.image << ": " << failure.what() << " (image removed)\n";
    return kExitFailed;
  }
  return kExitDone;
}
