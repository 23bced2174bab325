// A whole run with every file pass on a small fragmented volume, stopped at
// writes spread over all of its stages and over the MFT's own moves, once
// with a write that fails and once with a power cut before it. Each stopped
// run leaves a volume that ntfs-check accepts with every stream as recorded
// (leaked clusters are allowed), that libntfs-3g mounts and that
// `ntfsfix -n` finds sound. A power cut between the write of record 0 and
// that of its copy in the mirror is the one exception: two places cannot
// change in one write. There ntfs-check may find that copy stale, and with
// the mirror refreshed from record 0 everything else must hold.
#include <filesystem>
#include <set>

#include "earlyntfs_boot.h"
#include "machine/volume_write_faults.h"
#include "run_program.h"

namespace vhtest::e2e {
namespace {

// Writes at which a run is stopped: the first, the last and others evenly
// between them, over the whole run and again over the writes of the MFT and
// metadata stages, which come first. The sanitizer build, where every boot is
// many times slower, stops at fewer.
#ifdef CRASH_WALK_SAMPLED
constexpr std::uint64_t kStops = 3;
#else
constexpr std::uint64_t kStops = 10;
#endif

void AddStops(std::uint64_t writes, std::set<std::uint64_t>* stops) {
  for (std::uint64_t i = 0; i < kStops; ++i) stops->insert(1 + (writes - 1) * i / (kStops - 1));
}

using WholeRunCrash = EarlyNtfsBoot;

TEST_F(WholeRunCrash, ARunStoppedAtAnyStageLeavesEveryFileIntact) {
  // Every mix: the sanitizer build's image maker loses memory when it makes
  // the fragmented MFT without the other mixes.
  MakeImage("8M", 1024, nullptr, false);
  RecordManifest();
  Schedule({"NTFS3=YES", "FILES=FULL", "MFT=MIN"});
  const std::filesystem::path registry = machine_.dir() / "registry.reg";
  const std::string pristineImage = vhtest::ReadFileBytes(image());
  const std::string pristineRegistry = vhtest::ReadFileBytes(registry);

  Boots whole = Boot({"--keys", "1.5s:y"});
  ASSERT_TRUE(RestartedOnce(whole)) << whole.output;
  const std::uint64_t writes = vh::ReadVolumeWriteCount(machine_.dir());
  ASSERT_GT(writes, 50u) << "a run that moves many files";
  ExpectFilesIntact();

  vhtest::WriteFileBytes(image(), pristineImage);
  Schedule({"NTFS3=YES", "MFT=MIN"});
  Boots early = Boot({"--keys", "1.5s:y"});
  ASSERT_NE(early.output.find("individual file extents"), std::string::npos) << early.output;
  const std::uint64_t earlyWrites = vh::ReadVolumeWriteCount(machine_.dir());
  ASSERT_GT(earlyWrites, 10u) << "MFT extents that move";
  std::set<std::uint64_t> stops;
  AddStops(writes, &stops);
  AddStops(earlyWrites, &stops);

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

}  // namespace
}  // namespace vhtest::e2e
