/*
 * Makes and reads FAT images by running host tools on the image file. MakeFatImage sizes the file
 * and formats it with mkfs.fat. The file and folder calls run mtools with kMtoolsEnv and name
 * paths inside the image with a "::" prefix, and FatCheckFindings runs fsck.fat. Most calls go
 * through RunHostTool and throw on a nonzero exit, while ListFatTree and FatCheckFindings read the
 * exit status themselves.
 */
#include "fat_images.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "host_tools.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

// mtools refuses images whose geometry it finds odd unless told to trust them.
const std::map<std::string, std::string> kMtoolsEnv = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", "/dev/null"}};

// "::" is the drive mtools gives to the image passed with -i, so "DIR/A.TXT" becomes
// "::DIR/A.TXT".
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
  // mkfs.fat takes the serial as hex digits: 0x1234ABCD becomes "1234ABCD".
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
  // mcopy copies from a host file, hence the temporary one. -o overwrites a file that is already
  // in the volume.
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

void SetFatAttributes(const std::string& image, const std::string& name, const std::string& change) {
  RunHostTool("mattrib", {"-i", image, change, InVolume(name)}, kMtoolsEnv);
}

std::vector<std::string> ListFatTree(const std::string& image) {
  // -/ lists recursively, and -b gives one bare path per line.
  const ProgramResult result = RunProgram(FindHostTool("mdir"), {"-i", image, "-/", "-b", "::"}, kMtoolsEnv);
  // An empty volume: mdir finds nothing to list and says so.
  if (result.exitStatus != 0 && result.err.find("not found") != std::string::npos) return {};
  if (result.exitStatus != 0) throw std::runtime_error("mdir failed: " + result.err);
  std::istringstream lines(result.out);
  std::vector<std::string> paths;
  for (std::string line; std::getline(lines, line);) {
    // Only lines that start with "::" are paths; "::/Sub Dir/" is kept as "/Sub Dir/".
    if (line.rfind("::", 0) == 0) paths.push_back(line.substr(2));
  }
  return paths;
}

std::string FatFolderListing(const std::string& image, const std::string& folder) {
  return RunHostTool("mdir", {"-i", image, InVolume(folder)}, kMtoolsEnv).out;
}

std::uint64_t FatFreeBytes(const std::string& image) {
  std::istringstream lines(FatFolderListing(image, ""));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(" bytes free");
    if (at == std::string::npos) continue;
    std::string digits;
    // All digits before " bytes free" are joined, so grouping separators drop out: "1 234 bytes
    // free" gives 1234.
    for (char c : line.substr(0, at)) {
      if (c >= '0' && c <= '9') digits += c;
    }
    return std::stoull(digits);
  }
  throw std::runtime_error("mdir told no free bytes");
}

std::string FatCheckFindings(const std::string& image) {
  ProgramResult result = RunProgram(FindHostTool("fsck.fat"), {"-n", image});
  // -n checks without repairing, and any nonzero exit is treated as findings.
  return result.exitStatus == 0 ? std::string() : result.out + result.err;
}

}  // namespace vhtest
