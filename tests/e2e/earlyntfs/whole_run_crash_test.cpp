// Whole runs on small fragmented volumes (every file pass, or the directory
// stages alone), stopped at writes spread over all of their stages, once
// with a write that fails and once with a power cut before it. Each stopped
// run leaves a volume that ntfs-check accepts with every stream as recorded
// (leaked clusters are allowed), that libntfs-3g mounts and that `ntfsfix -n`
// finds sound.
#include <filesystem>

#include "earlyntfs_boot.h"
#include "machine/volume_write_faults.h"
#include "run_program.h"

namespace vhtest::e2e {
namespace {

// Writes at which a run is stopped: the first, the last and others evenly
// between them. The sanitizer build, where every boot is many times slower,
// stops at fewer.
#ifdef CRASH_WALK_SAMPLED
constexpr std::uint64_t kStops = 3;
#else
constexpr std::uint64_t kStops = 10;
#endif

std::vector<std::uint64_t> WritesToStop(std::uint64_t writes) {
  std::vector<std::uint64_t> stops;
  for (std::uint64_t i = 0; i < kStops; ++i) {
    const std::uint64_t n = 1 + (writes - 1) * i / (kStops - 1);
    if (stops.empty() || stops.back() != n) stops.push_back(n);
  }
  return stops;
}

class WholeRunCrash : public EarlyNtfsBoot {
 protected:
  // The run of these words, whole and then stopped at a sample of its writes
  // with each kind of fault, from the same image and registry each time.
  void StopAtSampledWrites(const std::vector<std::string>& words) {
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

    for (vh::FaultKind kind : {vh::FaultKind::Fail, vh::FaultKind::Crash}) {
      for (std::uint64_t n : WritesToStop(writes)) {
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
  StopAtSampledWrites({"NTFS3=YES", "FILES=FULL", "MFT=MIN"});
}

// The directory stages alone: nearly every write is theirs (the clearing,
// the consolidation into the areas, the metadata moved behind them).
TEST_F(WholeRunCrash, DirectoryStagesStoppedAtAnyWriteLeaveEveryFileIntact) {
  MakeImage("16M", 1024, "fragmented,attrlist-nonresident,streams,bigdir,deep", false);
  StopAtSampledWrites({"NTFS3=YES", "DIRS=MFTZ"});
}

}  // namespace
}  // namespace vhtest::e2e
