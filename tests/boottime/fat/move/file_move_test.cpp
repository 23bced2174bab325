// Files moved by the move engine on FAT16 and FAT32 volumes of several
// cluster sizes: a fragmented file, a file in the FAT16 root, a file in a
// fragmented FAT32 root put above cluster 65,535, a destination of two
// records that splits a chunk; and the moves refused with the volume left
// as it was.
#include <cstdio>

#include "fat_move_fixture.h"

namespace vhtest::fatmove {
namespace {

struct FileMove {
  const char* name;
  VolumeShape shape;
  const char* path;     // as the walk names it
  const char* ownFile;  // a file the test adds through mtools, or null
  int ownClusters;
  std::vector<std::int64_t> records;  // destination record sizes, the last nearest the volume's end
};

const FileMove kFileMoves[] = {
    {"FragmentedFileFat16Clusters512", {16, "8", 512, "interleaved"}, "/interleaved/file-1.bin", nullptr, 0, {}},
    {"FragmentedFileFat32Clusters1K", {32, "68", 1024, "interleaved"}, "/interleaved/file-2.bin", nullptr, 0, {}},
    {"FileInFat16RootClusters2K", {16, "32", 2048, "interleaved"}, "/ROOT.BIN", "ROOT.BIN", 7, {}},
    // 80,000 clusters: the new first cluster needs the entry's high word.
    {"FileInFragmentedFat32Root", {32, "40", 512, "directories"}, "/ROOTFILE.BIN", "ROOTFILE.BIN", 5, {}},
    // 16-cluster chunks: the first is written as 10 clusters to one record and 6 to the next.
    {"ChunkSplitOverTwoRecordsFat32Clusters4K",
     {32, "272", 4096, "interleaved"},
     "/THIRTY.BIN",
     "THIRTY.BIN",
     30,
     {10, 20}},
};

class FileMoves : public FatMoveTest, public ::testing::WithParamInterface<FileMove> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeVolume(GetParam().shape));
    if (GetParam().ownFile != nullptr) PutFile(GetParam().ownFile, GetParam().ownClusters, 3);
    ASSERT_NO_FATAL_FAILURE(Record());
  }

  // Free runs of the record sizes, the last at the volume's end, apart from each other.
  std::vector<std::pair<std::int64_t, std::int64_t>> Destination(std::int64_t clusters) const {
    std::vector<std::int64_t> sizes = GetParam().records;
    if (sizes.empty()) sizes.push_back(clusters);
    std::vector<std::pair<std::int64_t, std::int64_t>> records(sizes.size());
    std::int64_t below = INT64_MAX;
    for (std::size_t i = sizes.size(); i-- > 0;) {
      records[i] = {LastFreeRun(sizes[i], below), sizes[i]};
      below = records[i].first - 1;
    }
    return records;
  }
};

std::int64_t ClustersOf(const std::string& extents) {
  std::int64_t total = 0;
  for (std::size_t at = extents.find(':'); at != std::string::npos; at = extents.find(':', at + 1)) {
    total += std::stoll(extents.substr(at + 1));
  }
  return total;
}

TEST_P(FileMoves, TheFileLandsOnItsDestinationWithEveryByte) {
  const std::string before = Extents(GetParam().path);
  const auto records = Destination(ClustersOf(before));
  ProgramResult moved = Probe({GetParam().path, "--to", Records(records)});
  ASSERT_EQ(moved.exitStatus, 0) << moved.out;
  EXPECT_EQ(Extents(GetParam().path), ExtentsOf(records)) << "before: " << before;
  EXPECT_TRUE(Intact());
}

INSTANTIATE_TEST_SUITE_P(Files, FileMoves, ::testing::ValuesIn(kFileMoves),
                         [](const ::testing::TestParamInfo<FileMove>& p) { return std::string(p.param.name); });

class FileMoveRefusals : public FatMoveTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeVolume({16, "8", 512, "interleaved"}));
    ASSERT_NO_FATAL_FAILURE(Record());
  }
};

TEST_F(FileMoveRefusals, ADestinationInUseIsRefusedBeforeAnyWrite) {
  const std::int64_t clusters = ClustersOf(Extents("/interleaved/file-1.bin"));
  // Free clusters at the end of the volume, and before them the last used one.
  const std::int64_t free = LastFreeRun(clusters);
  const FatReference ref = Reference();
  std::int64_t used = free;
  while (used >= 0 && !ref.inUse[static_cast<std::size_t>(used)]) --used;
  ASSERT_GE(used, 0);
  ExpectRefused({"/interleaved/file-1.bin", "--to", Records({{free, clusters - 1}, {used, 1}})});
}

TEST_F(FileMoveRefusals, ADestinationShorterThanTheFileIsRefused) {
  const std::int64_t clusters = ClustersOf(Extents("/interleaved/file-2.bin"));
  ExpectRefused({"/interleaved/file-2.bin", "--to", Records({{LastFreeRun(clusters - 1), clusters - 1}})});
}

TEST_F(FileMoveRefusals, MoreClustersThanTheFileHoldsIsRefused) {
  const std::int64_t clusters = ClustersOf(Extents("/interleaved/file-3.bin"));
  ExpectRefused({"/interleaved/file-3.bin", "--clusters", std::to_string(clusters + 1), "--to",
                 Records({{LastFreeRun(clusters + 1), clusters + 1}})});
}

// The progress line: without --verbose the words and a spinner, with it the
// name, destination and count and the arrow toward the destination; cut to
// 72 columns before the tail.
TEST_F(FileMoveRefusals, TheProgressLineShowsTheMove) {
  const std::string path = "/interleaved/file-1.bin";
  const std::int64_t clusters = ClustersOf(Extents(path));
  const std::int64_t destination = LastFreeRun(clusters);
  ProgramResult plain = Probe({path, "--to", Records({{destination, clusters}})});
  ASSERT_EQ(plain.exitStatus, 0) << plain.out;
  EXPECT_NE(plain.out.find("\rZudozezenting data file " + std::string(47, ' ') + " |"), std::string::npos) << plain.out;

  Restore();
  ProgramResult verbose = Probe({path, "--to", Records({{destination, clusters}}), "--verbose"});
  ASSERT_EQ(verbose.exitStatus, 0) << verbose.out;
  char line[128];
  std::snprintf(line, sizeof line, "\rZudozezenting data file (%-12s) to LCN 0x%08llx for %lld Clusters", "file-1.bin",
                static_cast<long long>(destination), static_cast<long long>(clusters));
  const std::string expected = (std::string(line) + std::string(51, ' ')).substr(0, 72) + " >>";
  EXPECT_NE(verbose.out.find(expected), std::string::npos) << verbose.out;
}

}  // namespace
}  // namespace vhtest::fatmove
