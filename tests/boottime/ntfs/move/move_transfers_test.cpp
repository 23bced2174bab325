// The writes one move makes: two bitmap writes, one record write and the
// copy, whose runs land back to back and so are written in transfers of up
// to 64 KiB however short the runs are. Each move is then checked whole:
// every stream as recorded, the file in one run at the destination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/volume_write_faults.h"
#include "move_test_files.h"
#include "ntfs_reference.h"
#include "run_program.h"
#include "temp_machine.h"

namespace vhtest::ntfsmove {
namespace {

constexpr std::uint64_t kImageBytes = 8 << 20;
constexpr std::uint64_t kBitmapAndRecordWrites = 3;

struct TransferCase {
  const char* name;
  int pieces;
  long long clustersPerPiece;  // of 1 KiB
  std::uint64_t copyWrites;
};

constexpr TransferCase kCases[] = {
    {"ShortRunsInOneWrite", 6, 3, 1},
    {"RunsFillingTheBufferExactly", 4, 16, 1},
    {"RunsSplitAcrossTwoWrites", 5, 20, 2},
    {"LongRunsInWholeBuffers", 2, 96, 3},
};

class MoveTransfers : public ::testing::TestWithParam<TransferCase> {};

TEST_P(MoveTransfers, TheCopyIsWrittenInWholeBuffers) {
  const TransferCase& c = GetParam();
  vhtest::TempMachine machine{vh::MachineConfig{}, {{'C', kImageBytes}}};
  const std::string image = machine.image('C');
  vhtest::ProgramResult made = vhtest::RunProgram(MKNTFS, {"-F", "-q", "-c", "1024", image});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  AddLargeFragmentedFile(image, c.pieces, c.clustersPerPiece);
  const std::string manifest = (machine.dir().parent_path() / "manifest").string();
  vhtest::ProgramResult recorded = vhtest::RunProgram(NTFS_CHECK, {"record", image, manifest});
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.out << recorded.err;
  const std::int64_t record = vhtest::NtfsReference(image).RecordOf(kLargeFragmentedFile);
  ASSERT_EQ(vhtest::NtfsReference(image).Runs(record, 0x80).size(), static_cast<size_t>(c.pieces));

  vhtest::ProgramResult run = vhtest::RunProgram(MOVE_PROBE, {std::to_string(record), "file"},
                                                 {{"VH_MACHINE", machine.dir().string()}, {"VH_CLOCK", "virtual"}});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(vh::ReadVolumeWriteCount(machine.dir()), kBitmapAndRecordWrites + c.copyWrites);

  vhtest::ProgramResult verified = vhtest::RunProgram(NTFS_CHECK, {"verify", image, manifest});
  EXPECT_EQ(verified.exitStatus, 0) << verified.out;
  const std::vector<vhtest::NtfsRun> runs = vhtest::NtfsReference(image).Runs(record, 0x80);
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].lcn, runs[i - 1].lcn + runs[i - 1].length) << i;
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveTransfers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TransferCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vhtest::ntfsmove
