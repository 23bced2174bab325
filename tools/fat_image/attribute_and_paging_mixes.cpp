// Mixes of files with marked attributes and of the paging file.
#include <algorithm>

#include "mixes.h"
#include "seeded_random.h"

namespace vh::fat_image {
namespace {

using ntfs_image::SeededRandom;

constexpr std::uint64_t kMiB = 1ull << 20;

}  // namespace

void MakeAttributeFiles(MixContext& context) {
  VolumeWriter& writer = context.writer;
  const std::string folder = "/attributes";
  writer.MakeFolder(folder);
  struct Marked {
    std::string name;
    std::vector<std::string> changes;
  };
  const std::vector<Marked> files = {
      {"hidden.txt", {"+h"}},     {"system.dat", {"+s"}},
      {"readonly.txt", {"+r"}},   {"all three.dat", {"+h", "+s", "+r"}},
      {"no-archive.txt", {"-a"}},
  };
  std::vector<NewFile> contents;
  for (const Marked& file : files) contents.push_back(NewFile{folder + "/" + file.name, 1500});
  writer.PutFiles(folder, contents);
  for (const Marked& file : files) writer.SetAttributes(folder + "/" + file.name, file.changes);
  writer.MakeFolder(folder + "/Hidden Folder");
  writer.PutFile(NewFile{folder + "/Hidden Folder/inside.txt", 700});
  writer.SetAttributes(folder + "/Hidden Folder", {"+h"});
  context.summary.push_back("attributes: " + std::to_string(files.size() + 1) + " files and a hidden folder in " +
                            folder);
}

// pagefile.sys (hidden and system, as the system keeps it) of one MiB for
// every 32 MiB of volume, interleaved with another file of the root.
std::uint64_t MakePagingFile(MixContext& context) {
  VolumeWriter& writer = context.writer;
  SeededRandom random(writer.seed(), "paging file");
  const std::uint64_t mib = std::max<std::uint64_t>(1, context.volumeBytes / (32 * kMiB));
  const int pieces = static_cast<int>(random.Between(4, 6));
  WriteInterleaved(
      writer, {NewFile{"/pagefile.sys", mib * kMiB}, NewFile{"/boot-data.bin", 24 * writer.ClusterBytes()}}, pieces);
  writer.SetAttributes("/pagefile.sys", {"+h", "+s"});
  context.summary.push_back("pagefile: /pagefile.sys of " + std::to_string(mib) + " MiB in up to " +
                            std::to_string(pieces) + " pieces");
  return mib;
}

}  // namespace vh::fat_image
