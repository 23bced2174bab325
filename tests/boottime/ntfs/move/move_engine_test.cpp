// Every kind of move on real images of each cluster size. Afterwards the
// moved attribute records map the destination as libntfs-3g decodes them,
// every stream reads back with its recorded checksum, $Bitmap marks exactly
// the clusters that are mapped (nothing leaks), the MFT mirror matches, and
// ntfsfix finds nothing to mend.
#include <tuple>

#include "move_fixture.h"
#include "moventfs.h"
#include "run_program.h"

namespace vhtest::ntfsmove {
namespace {

struct MoveCase {
  const char* name;
  const char* path;
  MoveKind kind;
  LONGLONG entry;  // the entry NTFSMoveExtent moves
  LONG statsKind;  // bits 0-2 of the glFileStats category
};

constexpr MoveCase kMoveCases[] = {
    {"FragmentedFile", "/fragmented/file-1.bin", MoveKind::File, 0, 2},
    {"AttributeListFile", "/attrlist/many-fragments.bin", MoveKind::File, 0, 2},
    {"StreamsInBaseAndExtensionRecord", kSmallListFile, MoveKind::File, 0, 2},
    {"CompressedWithSparseRuns", "/compressed/mixed.bin", MoveKind::File, 0, 2},
    {"SparseFile", "/sparse/islands.bin", MoveKind::File, 0, 2},
    {"DirectoryIndex", "/bigdir", MoveKind::File, 0, 1},
    {"NonResidentAttributes", "/attrlist-nonresident/many-fragments.bin", MoveKind::Attributes, 0, 3},
    {"MiddleExtentOfThreeRuns", kThreeRunFile, MoveKind::Extent, 1, 4},
};

using Param = std::tuple<vhtest::ntfsrecords::ImageRecipe, MoveCase>;

class EngineMoves : public MoveTest, public ::testing::WithParamInterface<Param> {};

RunMap Merged(RunMap runs) {
  for (auto& [origin, list] : runs) list = vhtest::ntfstruth::MergedRuns(list);
  return runs;
}

TEST_P(EngineMoves, TheListLandsAtTheDestinationAndNothingIsLost) {
  const auto& [recipe, c] = GetParam();
  Load(recipe, AddMoveTestFiles);
  RecordManifest();
  LoadCurrentFile(c.path);
  ASSERT_GT(Entries(c.kind), 0);
  if (c.kind == MoveKind::Extent) {
    ASSERT_EQ(VolData.NumberOfExtents, 3);
  }
  const LONGLONG base = VolData.FileRecordNumber;
  const LONGLONG n = ClustersToMove(c.kind, c.entry);
  const LONGLONG destination = FreeArea(n);
  ASSERT_GE(destination, 0);
  const RunMap before = ListedRuns(List(c.kind), Entries(c.kind));
  const RunMap expected = Merged(RunsAfterMove(List(c.kind), Entries(c.kind), c.kind, c.entry, destination));
  LONG category = c.statsKind;
  if (c.kind == MoveKind::File && VolData.bCompressed) category |= 0x8;
  if (c.kind == MoveKind::File && VolData.bFragmented) category |= 0x10;

  ASSERT_TRUE(Move(c.kind, destination, c.entry));
  EXPECT_EQ(glFileStats[category], 1);
  EXPECT_EQ(VolData.FileRecordNumber, base);
  Release();

  EXPECT_EQ(RunsOnDisk(image(), base, before), expected);
  EXPECT_TRUE(VolumeIntact());
  vhtest::ProgramResult verified = vhtest::RunProgram(NTFS_CHECK, {"verify", image(), manifest()});
  EXPECT_EQ(LeakLines(verified.out), "");
}

INSTANTIATE_TEST_SUITE_P(Images, EngineMoves,
                         ::testing::Combine(::testing::ValuesIn(kMoveImages), ::testing::ValuesIn(kMoveCases)),
                         [](const ::testing::TestParamInfo<Param>& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

}  // namespace
}  // namespace vhtest::ntfsmove
