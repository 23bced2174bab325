// Directory trees moved by the move engine: every directory of the tree laid
// out in the destination, the top one first, the files in them where they
// were; fsck.fat checks every "." and "..". Trees in the FAT16 root, in a
// fragmented FAT32 root, below another directory, deep ones, ones with long
// names, one over two destination records, and only the trees below a
// directory that stays; and the tree moves refused.
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "fat_images.h"
#include "fat_move_fixture.h"

namespace vhtest::fatmove {
namespace {

struct TreeMove {
  const char* name;
  VolumeShape shape;
  const char* path;
  bool below;  // only the trees below the directory move
  bool split;  // the destination is two records
};

const TreeMove kTreeMoves[] = {
    {"FragmentedFoldersInTheFat16Root", {16, "8", 512, "directories"}, "/folders", false, false},
    {"FoldersInTheFragmentedFat32Root", {32, "40", 512, "directories"}, "/folders", false, false},
    {"DeepTreeFat32Clusters1K", {32, "68", 1024, "deep"}, "/deep", false, false},
    {"TreeBelowAnotherDirectoryFat16Clusters2K", {16, "32", 2048, "deep"}, "/deep/level-01/level-02", false, false},
    {"LongNamesOverTwoRecordsFat32", {32, "40", 512, "long-names"}, "/Long Names", false, true},
    {"TreesBelowADirectoryThatStaysFat16", {16, "8", 512, "directories"}, "/folders", true, false},
};

class TreeMoves : public FatMoveTest, public ::testing::WithParamInterface<TreeMove> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeVolume(GetParam().shape));
    ASSERT_NO_FATAL_FAILURE(Record());
  }

  // The directories that move, as fat-check names them, in pre-order (as mdir lists them).
  std::vector<std::string> MovingDirectories() const {
    const std::string top = GetParam().path;
    std::vector<std::string> directories;
    if (!GetParam().below) directories.push_back(top);
    for (const std::string& listed : ListFatTree(image())) {
      if (listed.back() == '/' && listed.compare(0, top.size() + 1, top + "/") == 0 && listed.size() > top.size() + 1) {
        directories.push_back(listed.substr(0, listed.size() - 1));
      }
    }
    return directories;
  }
};

// The cluster numbers of fat-check's "FIRST:COUNT ..." text.
std::set<std::int64_t> ClustersIn(const std::string& extents) {
  std::set<std::int64_t> clusters;
  std::istringstream runs(extents);
  for (std::string run; runs >> run;) {
    const std::int64_t first = std::stoll(run);
    const std::int64_t count = std::stoll(run.substr(run.find(':') + 1));
    for (std::int64_t c = first; c < first + count; ++c) clusters.insert(c);
  }
  return clusters;
}

TEST_P(TreeMoves, TheWholeTreeLandsInTheDestination) {
  const std::vector<std::string> directories = MovingDirectories();
  ASSERT_GE(directories.size(), 2u);
  const std::map<std::string, std::string> everything = AllExtents();
  std::map<std::string, std::string> before;
  std::int64_t tree = 0;
  for (const std::string& directory : directories) {
    before[directory] = ExtentsIn(everything, directory);
    tree += static_cast<std::int64_t>(ClustersIn(before[directory]).size());
  }
  const std::string top = ExtentsIn(everything, GetParam().path);

  std::vector<std::pair<std::int64_t, std::int64_t>> records;
  if (GetParam().split) {
    const std::int64_t second = LastFreeRun(tree / 2);
    records = {{LastFreeRun(tree - tree / 2, second - 1), tree - tree / 2}, {second, tree / 2}};
  } else {
    records = {{LastFreeRun(tree), tree}};
  }
  std::string path = GetParam().path;
  std::replace(path.begin(), path.end(), ' ', '?');  // the probe's word for a blank
  std::vector<std::string> args{path, "--to", Records(records)};
  if (GetParam().below) args.push_back("--below");
  ProgramResult moved = Probe(args);
  ASSERT_EQ(moved.exitStatus, 0) << Records(records) << moved.out;
  EXPECT_TRUE(Intact());

  // Pre-order: each directory takes the next clusters of the destination.
  const std::set<std::int64_t> destination = ClustersIn(ExtentsOf(records));
  const std::map<std::string, std::string> after = AllExtents();
  auto next = destination.begin();
  for (const std::string& directory : directories) {
    std::set<std::int64_t> expected;
    for (std::size_t i = 0; i < ClustersIn(before[directory]).size() && next != destination.end(); ++i) {
      expected.insert(*next++);
    }
    EXPECT_EQ(ClustersIn(ExtentsIn(after, directory)), expected) << directory;
  }
  EXPECT_EQ(next, destination.end());
  for (const auto& [object, extents] : after) {
    if (before.count(object) == 0) {
      EXPECT_EQ(extents, everything.at(object)) << object << " is no moving directory";
    }
  }
  if (GetParam().below) {
    EXPECT_EQ(ExtentsIn(after, GetParam().path), top) << "the directory itself stays";
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, TreeMoves, ::testing::ValuesIn(kTreeMoves),
                         [](const ::testing::TestParamInfo<TreeMove>& p) { return std::string(p.param.name); });

class TreeMoveRefusals : public FatMoveTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeVolume({16, "8", 512, "directories"}));
    ASSERT_NO_FATAL_FAILURE(Record());
  }

  std::int64_t TreeClusters() const {
    const std::map<std::string, std::string> all = AllExtents();
    std::int64_t tree = 0;
    for (const char* directory : {"/folders", "/folders/alpha", "/folders/beta", "/folders/gamma"}) {
      tree += static_cast<std::int64_t>(ClustersIn(ExtentsIn(all, directory)).size());
    }
    return tree;
  }
};

TEST_F(TreeMoveRefusals, FewerClustersThanTheTreeIsRefused) {
  const std::int64_t tree = TreeClusters();
  ExpectRefused({"/folders", "--clusters", std::to_string(tree - 1), "--to", Records({{LastFreeRun(tree), tree}})});
}

TEST_F(TreeMoveRefusals, ADestinationInUseIsRefusedBeforeAnyWrite) {
  const std::int64_t tree = TreeClusters();
  const std::int64_t free = LastFreeRun(tree - 1);
  const FatReference ref = Reference();
  std::int64_t used = free;
  while (used >= 0 && !ref.inUse[static_cast<std::size_t>(used)]) --used;
  ExpectRefused({"/folders", "--to", Records({{free, tree - 1}, {used, 1}})});
}

// A subdirectory whose chain leaves the volume: the tree cannot be measured.
TEST_F(TreeMoveRefusals, ADamagedChainInTheTreeIsRefused) {
  const std::int64_t tree = TreeClusters();
  const FatReference ref = Reference();
  const std::int64_t beta = *ClustersIn(Extents("/folders/beta")).begin();
  {
    std::fstream fat(image(), std::ios::in | std::ios::out | std::ios::binary);
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
      fat.seekp(static_cast<std::streamoff>((ref.reservedSectors + copy * ref.sectorsPerFat) * ref.bytesPerSector +
                                            beta * 2));
      fat.write("\xF0\xFF", 2);  // past the volume's last cluster, not an end mark
    }
  }
  ExpectRefused({"/folders", "--to", Records({{LastFreeRun(tree + 8), tree + 8}})});
}

}  // namespace
}  // namespace vhtest::fatmove
