// The screen of a run that moves a fragmented file and then shows its
// summary: the move's progress line behind the stage's prefix, cut to 72
// columns with the arrow toward the destination, the summary line with its
// label, dots and count, and the completion line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ntfs_reference.h"
#include "run_program.h"
#include "temp_machine.h"

namespace vhtest::ntfsmove {
namespace {

constexpr std::uint64_t kImageBytes = 8 << 20;
constexpr char kFragmentedFile[] = "/fragmented/file-1.bin";

TEST(MoveScreen, AFragmentedFileMoveShowsItsLineAndTheSummary) {
  vhtest::TempMachine machine{vh::MachineConfig{}, {{'C', kImageBytes}}};
  const std::string image = machine.image('C');
  std::filesystem::remove(image);
  vhtest::ProgramResult made =
      vhtest::RunProgram(NTFS_IMAGE, {"create", image, "--size", "8M", "--cluster", "1024", "--mix", "fragmented"});
  ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
  const std::int64_t record = vhtest::NtfsReference(image).RecordOf(kFragmentedFile);
  const std::vector<vhtest::NtfsRun> before = vhtest::NtfsReference(image).Runs(record, 0x80);
  ASSERT_GT(before.size(), 1u);

  vhtest::ProgramResult run = vhtest::RunProgram(MOVE_PROBE, {std::to_string(record), "file", "--summary"},
                                                 {{"VH_MACHINE", machine.dir().string()}, {"VH_CLOCK", "virtual"}});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const std::vector<vhtest::NtfsRun> after = vhtest::NtfsReference(image).Runs(record, 0x80);
  // The runs now lie back to back from the destination.
  const std::int64_t destination = after.at(0).lcn;
  std::int64_t clusters = 0;
  for (const vhtest::NtfsRun& r : after) {
    ASSERT_EQ(r.lcn, destination + clusters);
    clusters += r.length;
  }

  char line[160];
  std::snprintf(line, sizeof line, "\r\r[ 1%%] Zudozezenting data file (%08lld) to LCN 0x%08llx for %lld Clusters",
                static_cast<long long>(record), static_cast<long long>(destination),
                static_cast<long long>(clusters));
  const std::string progress =
      (std::string(line) + std::string(80, ' ')).substr(0, 72) + (before[0].lcn > destination ? " <<" : " >>");
  const std::string summary = "Fragmented Uncompressed Files Moved: ............................        1\n";
  const std::string completion = "\nVarnholt boot-time processing completed.\n";
  // The probe's own last line ends the screen.
  const std::string expected = progress + summary + completion + "\nmoved\n";
  EXPECT_EQ(run.out, expected);
}

}  // namespace
}  // namespace vhtest::ntfsmove
