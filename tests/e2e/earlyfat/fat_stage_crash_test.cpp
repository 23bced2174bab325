// Whole-stage runs of EarlyFat stopped at a sample of their volume writes,
// once failing the write and once cutting the power before it: the volume
// stays one fsck.fat accepts, at worst with clusters nothing references and
// a mirror FAT a step behind, and every file reads back as it was.
#include <filesystem>
#include <set>

#include "fat_volume_runs.h"
#include "sparse_copy.h"

namespace vhtest::e2e {
namespace {

constexpr int kSamples = 6;

struct CrashCase {
  const char* name;
  ImageRecipe recipe;
  std::vector<std::string> words;
};

struct CaseName {
  std::string operator()(const ::testing::TestParamInfo<CrashCase>& c) const { return c.param.name; }
};

long long WritesOf(const std::string& machineDir) {
  return std::stoll(ReadFileBytes(std::filesystem::path(machineDir) / "volume-writes"));
}

class StoppedStages : public FatVolumeRun, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(StoppedStages, LeaveAConsistentVolumeWithEveryFileIntact) {
  MakeImage(GetParam().recipe);
  RecordManifest();
  const std::string pristine = image() + ".pristine";
  CopySparse(image(), pristine);

  const Boots whole = ScheduledRun(GetParam().words);
  ASSERT_EQ(whole.screens.size(), 2u) << whole.output;
  const long long writes = WritesOf(dir());
  ASSERT_GT(writes, 20) << "the run moved next to nothing";

  std::set<long long> stops{1, 2, writes};
  for (int i = 1; i < kSamples; ++i) stops.insert(writes * i / kSamples + i % 3);
  for (long long stop : stops) {
    for (const char* fault : {"fail", "crash"}) {
      SCOPED_TRACE(std::string(fault) + " at write " + std::to_string(stop));
      CopySparse(pristine, image());
      const Boots stopped =
          ScheduledRun(GetParam().words, {"--fault-at-write", std::to_string(stop), "--fault", fault});
      ASSERT_FALSE(stopped.screens.empty()) << stopped.output;
      ExpectVerifiedAfterAStop();
    }
  }
}

// A power cut at the run's last writes may leave the mirror FAT behind the
// first copy where a chain was freed; the next complete run brings the
// copies in step before it writes anything else.
class StoppedThenRunAgain : public StoppedStages {};

TEST_P(StoppedThenRunAgain, TheNextRunBringsTheFatCopiesInStep) {
  MakeImage(GetParam().recipe);
  RecordManifest();
  const std::string pristine = image() + ".pristine";
  CopySparse(image(), pristine);
  ASSERT_EQ(ScheduledRun(GetParam().words).screens.size(), 2u);
  const long long writes = WritesOf(dir());

  for (long long stop = writes; stop > writes - 3; --stop) {
    SCOPED_TRACE("power cut at write " + std::to_string(stop));
    CopySparse(pristine, image());
    ScheduledRun(GetParam().words, {"--fault-at-write", std::to_string(stop), "--fault", "crash"});
    const Boots again = ScheduledRun(GetParam().words);
    ASSERT_EQ(again.screens.size(), 2u) << again.output;
    EXPECT_TRUE(again.screens[0].ends_with(Text(64))) << again.screens[0];
    ExpectVerifiedAfterAStop(false);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StoppedThenRunAgain,
    ::testing::Values(
        CrashCase{"Fat16FilePasses", {16, "16M", "2048", "interleaved,long-names"}, {"DIRS=NONE", "FILES=FULL"}},
        CrashCase{"Fat32FolderTrees", {32, "34M", "512", "directories,deep"}, {"DIRS=MFTZ", "FILES=NONE"}}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Runs, StoppedStages,
    ::testing::Values(
        CrashCase{"Fat16FilePasses", {16, "16M", "2048", "interleaved,long-names"}, {"DIRS=NONE", "FILES=FULL"}},
        CrashCase{"Fat32FilePasses", {32, "34M", "512", "interleaved,directories"}, {"DIRS=NONE", "FILES=FULL"}},
        CrashCase{"Fat32FolderTrees", {32, "34M", "512", "directories,deep"}, {"DIRS=MFTZ", "FILES=NONE"}},
        CrashCase{
            "Fat16PagingFile", {16, "16M", "2048", "interleaved,pagefile"}, {"PAGE=MIN", "DIRS=NONE", "FILES=NONE"}}),
    CaseName());

}  // namespace
}  // namespace vhtest::e2e
