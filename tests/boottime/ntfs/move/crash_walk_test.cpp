// Every kind of move stopped at every single volume write in turn, once with
// a write that fails and once with a power cut before it. Afterwards
// ntfs-check accepts the volume with every stream as recorded (leaked
// clusters are allowed and counted), libntfs-3g mounts it and `ntfsfix -n`
// finds nothing to mend. The run without a fault shows its progress line.
#include "crash_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "machine/volume_write_faults.h"
#include "move_test_files.h"
#include "ntfs_reference.h"
#include "ntfs_volume_fixture.h"
#include "run_program.h"
#include "temp_machine.h"

namespace vhtest::ntfsmove {
namespace {

constexpr std::uint64_t kImageBytes = 8 << 20;

struct WalkCase {
  const char* name;
  // The image maker's files beside the move tests' own, as few as the move
  // needs; null for every mix (the sanitizer build's image maker loses memory
  // in libntfs-3g when it makes the non-resident list's file alone).
  const char* mix;
  const char* path;
  const char* kind;  // move_probe's word
  const char* entry;
};

constexpr WalkCase kWalks[] = {
    {"FragmentedFile", "fragmented", "/fragmented/file-1.bin", "file", nullptr},
    {"StreamsInBaseAndExtensionRecord", "sparse", kSmallListFile, "file", nullptr},
    {"CompressedWithSparseRuns", "compressed", "/compressed/mixed.bin", "file", nullptr},
    {"SparseFile", "sparse", "/sparse/islands.bin", "file", nullptr},
    {"DirectoryIndex", "bigdir", "/bigdir", "file", nullptr},
    {"NonResidentAttributes", nullptr, "/attrlist-nonresident/many-fragments.bin", "attributes", nullptr},
    {"MiddleExtentOfThreeRuns", "sparse", kThreeRunFile, "extent", "1"},
};

class CrashWalk : public ::testing::TestWithParam<WalkCase> {
 protected:
  void SetUp() override {
    image_ = machine_.image('C');
    std::filesystem::remove(image_);
    std::vector<std::string> words{"create", image_, "--size", "8M", "--cluster", "1024"};
    if (GetParam().mix != nullptr) words.insert(words.end(), {"--mix", GetParam().mix});
    vhtest::ProgramResult made = vhtest::RunProgram(NTFS_IMAGE, words);
    ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
    AddMoveTestFiles(image_);
    manifest_ = (machine_.dir().parent_path() / "manifest").string();
    vhtest::ProgramResult recorded = vhtest::RunProgram(NTFS_CHECK, {"record", image_, manifest_});
    ASSERT_EQ(recorded.exitStatus, 0) << recorded.out << recorded.err;
    record_ = vhtest::NtfsReference(image_).RecordOf(GetParam().path);
    pristine_ = vhtest::ReadFileBytes(image_);
  }

  vhtest::ProgramResult Probe(std::map<std::string, std::string> env) const {
    env["VH_MACHINE"] = machine_.dir().string();
    env["VH_CLOCK"] = "virtual";
    std::vector<std::string> args{std::to_string(record_), GetParam().kind};
    if (GetParam().entry != nullptr) args.push_back(GetParam().entry);
    return vhtest::RunProgram(MOVE_PROBE, args, env);
  }

  ::testing::AssertionResult Consistent() const { return ntfsrecords::VolumeConsistent(image_, manifest_); }

  vhtest::TempMachine machine_{vh::MachineConfig{}, {{'C', kImageBytes}}};
  std::string image_;
  std::string manifest_;
  std::string pristine_;
  std::int64_t record_ = 0;
};

TEST_P(CrashWalk, EveryWriteInterruptedLeavesAConsistentVolume) {
  vhtest::ProgramResult whole = Probe({});
  ASSERT_EQ(whole.exitStatus, 0) << whole.out;
  const std::uint64_t writes = vh::ReadVolumeWriteCount(machine_.dir());
  ASSERT_GE(writes, 4u) << "two bitmap writes, a copy and a record write at least";
  ASSERT_TRUE(Consistent());

  vhtest::WalkEveryStop(writes,
                        {.restore = [this] { vhtest::WriteFileBytes(image_, pristine_); },
                         .run = [this](std::map<std::string, std::string> env) { return Probe(std::move(env)); },
                         .sound = [this](vh::FaultKind) { return Consistent(); }});
}

INSTANTIATE_TEST_SUITE_P(Moves, CrashWalk, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase>& p) { return std::string(p.param.name); });

// The progress line of a single-extent move, as the operator sees it: cut to
// 72 columns, then the arrow toward the destination.
TEST(MoveProgressLine, TheExtentMoveShowsItsLine) {
  vhtest::TempMachine machine{vh::MachineConfig{}, {{'C', kImageBytes}}};
  const std::string image = machine.image('C');
  vhtest::ProgramResult made = vhtest::RunProgram(MKNTFS, {"-F", "-q", "-c", "1024", image});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  AddThreeRunFile(image);
  const std::int64_t record = vhtest::NtfsReference(image).RecordOf(kThreeRunFile);
  vhtest::ProgramResult run = vhtest::RunProgram(MOVE_PROBE, {std::to_string(record), "extent", "1"},
                                                 {{"VH_MACHINE", machine.dir().string()}, {"VH_CLOCK", "virtual"}});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const std::vector<vhtest::NtfsRun> runs = vhtest::NtfsReference(image).Runs(record, 0x80);
  ASSERT_EQ(runs.size(), 3u);

  char line[128];
  std::snprintf(line, sizeof line, "\rMoving data file extent  (%08lld) to LCN 0x%08llx for %lld Clusters",
                static_cast<long long>(record), static_cast<long long>(runs[1].lcn),
                static_cast<long long>(runs[1].length));
  std::string expected = (std::string(line) + std::string(86, ' ')).substr(0, 72) + " >>";
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vhtest::ntfsmove
