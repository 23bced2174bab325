// Mixes that shape directories: directories that grow in turns, long names,
// a deep path and one directory with many files.
#include <cstdio>

#include "mixes.h"
#include "seeded_random.h"

namespace vh::fat_image {
namespace {

using ntfs_image::SeededRandom;

// Directory entries are 32 bytes, so a cluster of 2048 bytes holds 64 of them.
constexpr std::uint32_t kEntryBytes = 32;
constexpr std::uint32_t kLongNameChars = 13;  // per long-name entry
constexpr int kGrowthRounds = 3;
constexpr int kDeepLevels = 20;
constexpr int kBigDirectoryFiles = 300;
constexpr std::size_t kHoleEvery = 7;

// The number with at least the given count of digits between stem and tail.
std::string Numbered(const std::string& stem, int number, const std::string& tail, int digits = 4) {
  // Sixteen bytes hold any int; a number wider than the digits asked for just prints in full. For
  // example, 7 with digits 2 gives "07", and 12345 with 4 digits gives "12345".
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", digits, number);
  return stem + text + tail;
}

}  // namespace

// Each round adds a cluster's worth of entries to every folder in turn (and
// to FAT32's root), so each folder's clusters alternate with the others'.
void MakeFragmentedDirectories(MixContext& context) {
  VolumeWriter& writer = context.writer;
  std::vector<std::string> folders = {"/folders/alpha", "/folders/beta", "/folders/gamma"};
  writer.MakeFolder("/folders");
  for (const std::string& folder : folders) writer.MakeFolder(folder);
  // An empty folder stands for the root: paths become "/entry…" and PutFiles writes into "/". Only
  // FAT32's root is a cluster chain that can grow; FAT16's root area has a fixed size.
  if (context.fatBits == 32) folders.push_back("");
  const std::string sample = "entry with a long name 0000.txt";
  // The 31-character sample needs ceil(31/13) = 3 long-name entries plus its short entry, which
  // makes 4 entries per file.
  const std::uint32_t entriesPerFile =
      static_cast<std::uint32_t>((sample.size() + kLongNameChars - 1) / kLongNameChars) + 1;
  // One file more than a cluster holds, so every round spills each folder into a new cluster. With
  // 2048-byte clusters that is 2048/32/4 + 1 = 17 files.
  const std::uint32_t filesPerCluster = writer.ClusterBytes() / kEntryBytes / entriesPerFile + 1;
  int number = 0;
  for (int round = 0; round < kGrowthRounds; ++round) {
    for (const std::string& folder : folders) {
      std::vector<NewFile> files;
      for (std::uint32_t i = 0; i < filesPerCluster; ++i) {
        // The number runs on across rounds and folders so that every name is distinct: 4 folders
        // over 3 rounds of 17 files reach 204.
        files.push_back(NewFile{folder + Numbered("/entry with a long name ", ++number, ".txt"), 0});
      }
      writer.PutFiles(folder, files);
    }
  }
  context.summary.push_back("directories: " + std::to_string(folders.size()) + " folders" +
                            (context.fatBits == 32 ? " (the root among them)" : "") + " grown in " +
                            std::to_string(kGrowthRounds) + " turns, " + std::to_string(number) + " empty files");
}

void MakeLongNames(MixContext& context) {
  VolumeWriter& writer = context.writer;
  SeededRandom random(writer.seed(), "long names");
  const std::string folder = "/Long Names";
  writer.MakeFolder(folder);
  const std::vector<std::string> names = {
      "A file with a rather long name.txt",
      "Mixed Case Name.Text",
      "many.dots.in.this.name.dat",
      "name with  two spaces",
      "Ünïcödé naïve café.txt",
      "lower.txt",
      "UPPER.TXT",
      std::string(200, 'n') + ".long",
  };
  std::vector<NewFile> files;
  for (const std::string& name : names) {
    // Sizes are drawn from 0 to about three clusters, so some files are empty and others span
    // several clusters.
    files.push_back(
        NewFile{folder + "/" + name, static_cast<std::uint64_t>(random.Between(0, 3 * writer.ClusterBytes()))});
  }
  writer.PutFiles(folder, files);
  writer.MakeFolder(folder + "/A Folder With A Long Name");
  writer.PutFile(NewFile{folder + "/A Folder With A Long Name/inside a long folder.txt", 1000});
  context.summary.push_back("long-names: " + std::to_string(names.size() + 1) + " files in '" + folder + "'");
}

void MakeDeepTree(MixContext& context) {
  std::string path = "/deep";
  context.writer.MakeFolder(path);
  for (int level = 1; level <= kDeepLevels; ++level) {
    // Two digits give level-01 to level-20, so the path ends in /deep/level-01/…/level-20.
    path += Numbered("/level-", level, "", 2);
    context.writer.MakeFolder(path);
  }
  context.writer.PutFile(NewFile{path + "/leaf.txt", 3000});
  context.summary.push_back("deep: " + path + "/leaf.txt");
}

void MakeBigDirectory(MixContext& context) {
  VolumeWriter& writer = context.writer;
  SeededRandom random(writer.seed(), "big directory");
  writer.MakeFolder("/bigdir");
  std::vector<NewFile> files;
  for (int i = 1; i <= kBigDirectoryFiles; ++i) {
    files.push_back(NewFile{Numbered("/bigdir/entry-", i, ".dat"), static_cast<std::uint64_t>(random.Between(0, 700))});
  }
  writer.PutFiles("/bigdir", files);
  // Every seventh file goes again: the free space lies in runs between the others.
  std::vector<std::string> gone;
  // Indices 6, 13, … up to 293 go: of the 300 files, 42 are deleted and 258 stay.
  for (std::size_t i = kHoleEvery - 1; i < files.size(); i += kHoleEvery) gone.push_back(files[i].path);
  writer.Delete(gone);
  context.summary.push_back("bigdir: " + std::to_string(files.size() - gone.size()) + " files in /bigdir, " +
                            std::to_string(gone.size()) + " deleted between them");
}

}  // namespace vh::fat_image
