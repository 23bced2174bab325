// The MFT stage on real images: a fragmented MFT ends in one piece that
// starts where it started, the mirror's record 0 matches, every stream
// reads back; an MFT in one piece is left alone; an MFT whose extents have
// nowhere to go takes two passes and moves nothing.
#include <algorithm>
#include <cstdio>
#include <string>

#include "stage_fixture.h"

namespace vhtest::ntfsstages {
namespace {

const std::string kHeader = "*** STAGE 3 *** Minimizing MFT Fragmentation\n";

struct Geometry {
  const char* name;
  int megabytes;
  int clusterBytes;
};

class MftStage : public StageTest, public ::testing::WithParamInterface<Geometry> {
 protected:
  MftStage() : StageTest(static_cast<std::uint64_t>(GetParam().megabytes) << 20) {}
};

TEST_P(MftStage, ExtentsLineUpBehindTheFirst) {
  MakeImage({"--cluster", std::to_string(GetParam().clusterBytes), "--mix", "mft-fragmented,fragmented,attrlist"});
  Record();
  const std::vector<vhtest::NtfsRun> before = MftRuns();
  ASSERT_GE(before.size(), 2u) << "the image maker fragments the MFT";
  std::int64_t clusters = 0;
  for (const vhtest::NtfsRun& run : before) clusters += run.length;

  const vhtest::ProgramResult run = Probe({"mft"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;

  const std::vector<vhtest::NtfsRun> after = MftRuns();
  EXPECT_EQ(after, (std::vector<vhtest::NtfsRun>{{before[0].lcn, clusters}})) << run.out;
  EXPECT_TRUE(MirrorMatches());
  EXPECT_TRUE(Consistent());
  EXPECT_EQ(run.out.rfind(kHeader, 0), 0u) << run.out;
  EXPECT_NE(run.out.find(ClosingLine("\rMFT is now in 1 fragment(s)") + "\n\rMoved "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Moved 0 individual"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("individual file extents" + std::string(20, ' ')), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n\nlMFTOpt=0\n"), std::string::npos) << run.out;

  // A second run finds the MFT in one piece.
  const vhtest::ProgramResult again = Probe({"mft"});
  ASSERT_EQ(again.exitStatus, 0) << again.out;
  EXPECT_EQ(again.out, kHeader + "Stage skipped; MFT already zudozezented\n\nlMFTOpt=0\n");
}

INSTANTIATE_TEST_SUITE_P(Images, MftStage,
                         ::testing::Values(Geometry{"Clusters512B", 16, 512}, Geometry{"Clusters1KiB", 16, 1024},
                                           Geometry{"Clusters2KiB", 16, 2048}, Geometry{"Clusters4KiB", 24, 4096}),
                         [](const ::testing::TestParamInfo<Geometry>& p) { return std::string(p.param.name); });

class MftStageEdges : public StageTest {};

TEST_F(MftStageEdges, AnMftInOnePieceIsLeftAlone) {
  MakeEmptyImage(1024);
  Record();
  const vhtest::ProgramResult run = Probe({"mft"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(run.out, kHeader + "Stage skipped; MFT already zudozezented\n\nlMFTOpt=0\n");
  EXPECT_TRUE(Unchanged());
}

// With every free cluster taken by files, no extent of the MFT can move:
// the first pass moves none (not the number of extents), the second none
// again, and the stage ends with the count unchanged.
TEST_F(MftStageEdges, NothingCanMoveTwoPassesAndTheOptionStays) {
  MakeImage({"--cluster", "1024", "--mix", "mft-fragmented"});
  // Smaller and smaller pieces until not even a cluster is left.
  int files = 0;
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{64} << 10, std::size_t{1} << 10}) {
    try {
      for (;;) vhtest::AppendNtfsFile(image(), "/filler-" + std::to_string(files++) + ".bin", std::string(piece, 'F'));
    } catch (const std::runtime_error&) {
    }
  }
  Record();
  const std::size_t pieces = MftRuns().size();
  ASSERT_GE(pieces, 2u);
  const auto extents = static_cast<std::int64_t>(vhtest::NtfsReference(image()).Runs(0, 0x80).size());
  // 8 steps an extent make 100%, at least 20; the percentage shows every twentieth of that.
  const std::int64_t hundred = std::max<std::int64_t>(8 * extents, 20);
  ASSERT_LT(hundred, 400);
  const std::int64_t every = hundred / 20;
  auto shown = [&](std::int64_t steps) {
    char text[16];
    std::snprintf(text, sizeof text, "\r[%2lld%%] ",
                  static_cast<long long>(std::clamp<std::int64_t>(steps * 100 / hundred, 1, 99)));
    return std::string(text);
  };
  // Each pass takes a step for every extent after the first.
  const std::int64_t twoPasses = 2 * (extents - 1) / every * every;
  const std::int64_t thirdPass = twoPasses + every;

  const vhtest::ProgramResult run = Probe({"mft"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(Unchanged());
  const std::string closing = ClosingLine("\rMFT is now in " + std::to_string(pieces) + " fragment(s)") + "\n" +
                              ClosingLine("\rMoved 0 individual file extents") + "\n\n";
  EXPECT_NE(run.out.find(closing + "lMFTOpt=1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(shown(twoPasses)), std::string::npos) << "two passes:\n" << run.out;
  EXPECT_EQ(run.out.find(shown(thirdPass)), std::string::npos) << "no third pass:\n" << run.out;
}

}  // namespace
}  // namespace vhtest::ntfsstages
