// The paging-file placement stage on a real image with a paging file listed
// in the registry: the target area is the volume's last clusters, as many as
// the registry's maximum size (192 MB on 4 KiB clusters: 49,152) or the
// size given; the file moves to the area's start when a free run there holds
// it; the stage is done only once the rest of the area is free.
#include <cstdio>
#include <string>

#include "stage_fixture.h"

namespace vhtest::ntfsstages {
namespace {

constexpr std::uint64_t kVolumeBytes = 256ull << 20;
constexpr std::int64_t kPageFileBytes = 256 * 1024;
const std::string kHeader = "*** STAGE 5 *** Verifying Paging File Placement\n";

class PagingFilePlacement : public StageTest {
 protected:
  PagingFilePlacement() : StageTest(kVolumeBytes) {}

  void SetUp() override {
    MakeEmptyImage(4096);
    vhtest::AppendNtfsFile(image(), "/pagefile.sys", std::string(kPageFileBytes, '\x5A'));
    vhtest::AppendNtfsFile(image(), "/other.bin", std::string(5000, 'o'));
    const std::vector<std::string> args{"reg",
                                        machine().dir().string(),
                                        "set",
                                        "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management",
                                        "PagingFiles",
                                        "REG_MULTI_SZ",
                                        "C:\\pagefile.sys 128 192"};
    const vhtest::ProgramResult set = vhtest::RunProgram(MACHINE_COMMAND, args);
    ASSERT_EQ(set.exitStatus, 0) << set.out << set.err;
    Record();
    vhtest::NtfsReference volume(image());
    record_ = volume.RecordOf("/pagefile.sys");
    total_ = volume.Facts().totalClusters;
  }

  vhtest::ProgramResult Place(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args{"place", std::to_string(record_)};
    args.insert(args.end(), more.begin(), more.end());
    return Probe(args);
  }

  std::vector<vhtest::NtfsRun> PageFileRuns() const { return vhtest::NtfsReference(image()).Runs(record_, 0x80); }

  // The stage's screen: its header, the move engine's line when the file
  // moves, the outcome and the option and area it leaves.
  static ::testing::AssertionResult Screen(const std::string& out, bool moved, const std::string& outcome,
                                           const std::string& figures) {
    const std::string tail = Outcome(outcome) + figures;
    const bool shape = out.rfind(kHeader, 0) == 0 && out.size() >= kHeader.size() + tail.size() &&
                       out.compare(out.size() - tail.size(), tail.size(), tail) == 0;
    const bool moveShown = out.find("\rMoving data file ") != std::string::npos;
    if (shape && moveShown == moved) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << out;
  }

  std::string Figures(int option, std::int64_t zone) const {
    char text[96];
    std::snprintf(text, sizeof text, "lPageOpt=%d, zone=%lld, target=%lld-%lld\n", option, static_cast<long long>(zone),
                  static_cast<long long>(total_ - zone), static_cast<long long>(total_ - 1));
    return text;
  }

  static std::string Outcome(const std::string& text) { return ClosingLine(text) + "\n\n"; }

  std::int64_t record_ = 0;
  std::int64_t total_ = 0;
};

// The registry's 192 MB make the area the last 49,152 clusters. The file fits
// at its start and moves there, but the MFT mirror in the middle of the
// volume lies in the area: it still needs to be cleared, the option stays.
TEST_F(PagingFilePlacement, TheMaximumSizeGivesTheAreaAndTheMirrorKeepsItBusy) {
  const vhtest::ProgramResult run = Place();
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(Consistent());
  EXPECT_EQ(PageFileRuns(), (std::vector<vhtest::NtfsRun>{{total_ - 49152, kPageFileBytes / 4096}}));
  EXPECT_TRUE(Screen(run.out, true, "\rPaging File Target area still needs to be cleared", Figures(3, 49152)));

  // Called again it finds the file in place and moves nothing.
  Record();
  const vhtest::ProgramResult again = Place();
  ASSERT_EQ(again.exitStatus, 0) << again.out;
  EXPECT_TRUE(Unchanged());
  EXPECT_TRUE(Screen(again.out, false, "\rPaging File Target area still needs to be cleared", Figures(3, 49152)));
}

// A given area at the volume's free end: the file moves there, the rest is
// free, the stage is done.
TEST_F(PagingFilePlacement, AFreeAreaTakesTheFileAndTheStageIsDone) {
  const vhtest::ProgramResult run = Place({"1000"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(Consistent());
  EXPECT_EQ(PageFileRuns(), (std::vector<vhtest::NtfsRun>{{total_ - 1000, kPageFileBytes / 4096}}));
  EXPECT_TRUE(Screen(run.out, true, "\rPaging File Determined to be placed properly", Figures(0, 1000)));
}

// An area whose free run at the start is shorter than the file: nothing moves.
TEST_F(PagingFilePlacement, AShortRunAtTheStartMovesNothing) {
  const std::int64_t pages = kPageFileBytes / 4096;
  const vhtest::ProgramResult run = Place({std::to_string(pages / 2)});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(Unchanged());
  EXPECT_TRUE(Screen(run.out, false, "\rPaging File Target area still needs to be cleared", Figures(3, pages / 2)));
}

// Another file's record number is not the registry's paging file.
TEST_F(PagingFilePlacement, AnotherFileIsNotThePagingFile) {
  const std::int64_t other = vhtest::NtfsReference(image()).RecordOf("/other.bin");
  const vhtest::ProgramResult run = Probe({"place", std::to_string(other)});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(run.out, kHeader + "Paging File FRN passed didn't match pagefile found in registry; stage skipped\n\n" +
                         "lPageOpt=0, zone=-1, target=-1--1\n");
}

}  // namespace
}  // namespace vhtest::ntfsstages
