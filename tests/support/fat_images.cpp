#include "fat_images.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "host_tools.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

// mtools refuses images whose geometry it finds odd unless told to trust them.
const std::map<std::string, std::string> kMtoolsEnv = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}};

std::string InVolume(const std::string& name) { return "::" + name; }

}  // namespace

FatFormat SmallFatFormat(int fatBits) {
  FatFormat format;
  format.fatBits = fatBits;
  format.bytes = fatBits == 32 ? 34u << 20 : 8u << 20;
  return format;
}

void MakeFatImage(const std::string& image, const FatFormat& format) {
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(image, format.bytes);
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08X", format.serial);
  std::vector<std::string> args = {
      "-F", std::to_string(format.fatBits), "-s", std::to_string(format.sectorsPerCluster), "-i", serial};
  if (!format.label.empty()) args.insert(args.end(), {"-n", format.label});
  args.push_back(image);
  RunHostTool("mkfs.fat", args);
}

void PutFatFile(const std::string& image, const std::string& name, const std::string& content) {
  TempFolder folder;
  const std::string file = (folder / "content").string();
  WriteFileBytes(file, content);
  RunHostTool("mcopy", {"-o", "-i", image, file, InVolume(name)}, kMtoolsEnv);
}

std::string GetFatFile(const std::string& image, const std::string& name) {
  return RunHostTool("mcopy", {"-i", image, InVolume(name), "-"}, kMtoolsEnv).out;
}

void DeleteFatFile(const std::string& image, const std::string& name) {
  RunHostTool("mdel", {"-i", image, InVolume(name)}, kMtoolsEnv);
}

void MakeFatFolder(const std::string& image, const std::string& name) {
  RunHostTool("mmd", {"-i", image, InVolume(name)}, kMtoolsEnv);
}

std::string FatCheckFindings(const std::string& image) {
  ProgramResult result = RunProgram(FindHostTool("fsck.fat"), {"-n", image});
  return result.exitStatus == 0 ? std::string() : result.out + result.err;
}

}  // namespace vhtest
