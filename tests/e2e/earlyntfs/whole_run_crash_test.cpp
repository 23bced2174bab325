// Whole runs on small fragmented volumes (every file pass, or the directory
// stages alone), stopped at writes spread over all of their stages and over
// the MFT's own moves, once with a write that fails and once with a power cut
// before it. Each stopped
// run leaves a volume that ntfs-check accepts with every stream as recorded
// (leaked clusters are allowed), that libntfs-3g mounts and that
// `ntfsfix -n` finds sound. A power cut between the write of record 0 and
// that of its copy in the mirror is the one exception: two places cannot
// change in one write. There ntfs-check may find that copy stale, and with
// the mirror refreshed from record 0 everything else must hold.
#include <filesystem>
#include <set>

#include "crash_walk.h"
#include "earlyntfs_boot.h"
#include "machine/volume_write_faults.h"
#include "run_program.h"

namespace vhtest::e2e {
namespace {

// Writes at which a run is stopped: the first, the last and others evenly
// between them, over the whole run and again over the writes of the MFT and
// metadata stages, which come first. The sanitizer build, where every boot is
// many times slower, stops at fewer.
constexpr std::uint64_t kStops = kSanitizerBuild ? 3 : 10;

void AddStops(std::uint64_t writes, std::set<std::uint64_t>* stops) {
  for (std::uint64_t i = 0; i < kStops; ++i) stops->insert(1 + (writes - 1) * i / (kStops - 1));
}

class WholeRunCrash : public EarlyNtfsBoot {
 protected:
  // The run of these words, whole and then stopped at a sample of its writes
  // with each kind of fault, from the same image and registry each time. With
  // `earlyWords`, a run of those words is counted too and its writes sampled
  // as well: the first writes of the whole run are theirs.
  void StopAtSampledWrites(const std::vector<std::string>& words, const std::vector<std::string>& earlyWords = {}) {
    RecordManifest();
    Schedule(words);
    const std::filesystem::path registry = machine_.dir() / "registry.reg";
    const std::string pristineImage = vhtest::ReadFileBytes(image());
    const std::string pristineRegistry = vhtest::ReadFileBytes(registry);

    Boots whole = Boot({"--keys", "1.5s:y"});
    ASSERT_TRUE(RestartedOnce(whole)) << whole.output;
    const std::uint64_t writes = vh::ReadVolumeWriteCount(machine_.dir());
    ASSERT_GT(writes, 50u) << "a run that moves many files";
    ExpectFilesIntact();
    std::set<std::uint64_t> stops;
    AddStops(writes, &stops);

    if (!earlyWords.empty()) {
      vhtest::WriteFileBytes(image(), pristineImage);
      Schedule(earlyWords);
      Boots early = Boot({"--keys", "1.5s:y"});
      ASSERT_NE(early.output.find("individual file extents"), std::string::npos) << early.output;
      const std::uint64_t earlyWrites = vh::ReadVolumeWriteCount(machine_.dir());
      ASSERT_GT(earlyWrites, 10u) << "MFT extents that move";
      AddStops(earlyWrites, &stops);
    }

    for (vh::FaultKind kind : {vh::FaultKind::Fail, vh::FaultKind::Crash}) {
      for (std::uint64_t n : stops) {
        SCOPED_TRACE(std::string(vh::FaultKindName(kind)) + " at write " + std::to_string(n) + " of " +
                     std::to_string(writes));
        vhtest::WriteFileBytes(image(), pristineImage);
        vhtest::WriteFileBytes(registry, pristineRegistry);
        const auto r = vhtest::RunProgram(MACHINE_COMMAND,
                                          {"boot", dir(), "--clock", "virtual", "--keys", "1.5s:y", "--fault-at-write",
                                           std::to_string(n), "--fault", vh::FaultKindName(kind)});
        if (kind == vh::FaultKind::Crash) {
          EXPECT_NE(r.out.find("lost its power"), std::string::npos) << r.out;
        }
        if (kind == vh::FaultKind::Crash && MirrorStale()) RefreshMirror();
        ExpectFilesIntact();
        ExpectVolumeSound();
        if (HasFailure()) return;
      }
    }
  }
};

TEST_F(WholeRunCrash, ARunStoppedAtAnyStageLeavesEveryFileIntact) {
  // Every mix: the sanitizer build's image maker loses memory when it makes
  // the fragmented MFT without the other mixes.
  MakeImage("8M", 1024, nullptr, false);
  StopAtSampledWrites({"NTFS3=YES", "FILES=FULL", "MFT=MIN"}, {"NTFS3=YES", "MFT=MIN"});
}

// The directory stages alone: nearly every write is theirs (the clearing,
// the consolidation into the areas, the metadata moved behind them).
TEST_F(WholeRunCrash, DirectoryStagesStoppedAtAnyWriteLeaveEveryFileIntact) {
  MakeImage("16M", 1024, "fragmented,attrlist-nonresident,streams,bigdir,deep", false);
  StopAtSampledWrites({"NTFS3=YES", "DIRS=MFTZ"});
}

}  // namespace
}  // namespace vhtest::e2e
