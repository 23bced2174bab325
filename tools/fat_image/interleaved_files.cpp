/*
 * Lays files out so that their clusters alternate. Split divides each file's cluster count into
 * random pieces. WriteInterleaved then writes root filler files sized to those pieces, in round
 * order. Next, file by file, it deletes that file's fillers and writes the file, which the
 * writer's first-free allocation puts into the holes. MakeInterleavedFiles applies this to three
 * random files.
 */
#include <algorithm>

#include "mixes.h"
#include "seeded_random.h"

namespace vh::fat_image {
namespace {

using ntfs_image::SeededRandom;

// Splits a count of clusters into the given number of positive parts.
std::vector<std::uint64_t> Split(SeededRandom& random, std::uint64_t clusters, int pieces) {
  // The number of parts is clamped to between one and the cluster count: 2 clusters asked for in 4
  // pieces give 2 parts of 1 cluster each.
  const auto parts = static_cast<std::uint64_t>(
      std::max<std::int64_t>(1, std::min<std::int64_t>(pieces, static_cast<std::int64_t>(clusters))));
  std::vector<std::uint64_t> sizes(parts, 1);
  // Each part starts at one cluster so that none is empty; the remaining clusters go one by one to
  // random parts. For example, 10 clusters in 4 parts start as [1,1,1,1] and share out the 6 left.
  for (std::uint64_t left = clusters - parts; left > 0; --left) {
    ++sizes[static_cast<std::size_t>(random.Between(0, static_cast<std::int64_t>(parts) - 1))];
  }
  return sizes;
}

std::string FillerName(std::size_t index) {
  std::string digits = std::to_string(index);
  // Zero-padded to four digits, so 7 gives /FILL0007.TMP; indices of five digits or more print
  // unpadded.
  return "/FILL" + std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits + ".TMP";
}

}  // namespace

void WriteInterleaved(VolumeWriter& writer, const std::vector<NewFile>& files, int pieces) {
  SeededRandom random(writer.seed(), "interleave " + (files.empty() ? std::string() : files.front().path));
  const std::uint64_t cluster = writer.ClusterBytes();
  std::vector<std::vector<std::uint64_t>> parts;
  for (const NewFile& file : files)
    parts.push_back(Split(random, std::max<std::uint64_t>(1, (file.size + cluster - 1) / cluster), pieces));
  // Fillers in turns: piece 0 of every file, then piece 1, ...; owner[i] is the file filler i makes room for.
  std::vector<NewFile> fillers;
  std::vector<std::size_t> owner;
  // With files A (3 parts) and B (2 parts), the fillers go A0, B0, A1, B1, A2. Deleting A's
  // fillers leaves holes that sit between B's.
  for (std::size_t round = 0; round < static_cast<std::size_t>(pieces); ++round) {
    for (std::size_t f = 0; f < files.size(); ++f) {
      if (round >= parts[f].size()) continue;
      fillers.push_back(NewFile{FillerName(fillers.size()), parts[f][round] * cluster});
      owner.push_back(f);
    }
  }
  writer.PutFiles("", fillers);
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::vector<std::string> holes;
    for (std::size_t i = 0; i < fillers.size(); ++i) {
      if (owner[i] == f) holes.push_back(fillers[i].path);
    }
    writer.Delete(holes);
    writer.PutFile(files[f]);
  }
}

void MakeInterleavedFiles(MixContext& context) {
  VolumeWriter& writer = context.writer;
  SeededRandom random(writer.seed(), "interleaved");
  const std::int64_t cluster = writer.ClusterBytes();
  context.writer.MakeFolder("/interleaved");
  std::vector<NewFile> files;
  for (int i = 1; i <= 3; ++i) {
    const std::int64_t clusters = random.Between(6, 16);
    files.push_back(NewFile{"/interleaved/file-" + std::to_string(i) + ".bin",
                            static_cast<std::uint64_t>(clusters * cluster - random.Between(0, cluster - 1))});
  }
  const int pieces = static_cast<int>(random.Between(3, 5));
  WriteInterleaved(writer, files, pieces);
  context.summary.push_back("interleaved: 3 files in /interleaved, up to " + std::to_string(pieces) + " pieces each");
}

}  // namespace vh::fat_image
