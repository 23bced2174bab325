/*
 * Runs the volume write probe on a machine with a fault plan for one numbered write. The plan
 * comes either from environment variables or from the machine's settings. Each run checks the
 * probe's exit status and output, which sectors reached the image, and the machine's recorded
 * write count. A Fail plan fails only the planned write and the run goes on; a Crash plan ends the
 * run with kExitPowerCut before the planned write reaches the volume. A separate test round-trips
 * the plan through the settings text and expects bad settings to throw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine_config.h"
#include "machine/volume_write_faults.h"
#include "run_program.h"
#include "temp_folder.h"
#include "temp_machine.h"

namespace {

// The probe writes this many sectors, and SectorsWritten checks sectors 1 to this number.
constexpr int kWrites = 6;

struct FaultCase {
  const char* name;
  std::string where;  // "env" or "ini": how the plan reaches the machine
  std::uint64_t atWrite;
  vh::FaultKind kind;
  int exitStatus;
  std::vector<int> reached;  // the sectors the volume holds afterwards
  std::string screen;
};

class VolumeWriteFaults : public ::testing::TestWithParam<FaultCase> {};

// Sector k of the image holds k when write k reached the volume, zeros otherwise.
std::vector<int> SectorsWritten(const std::string& image) {
  const std::string bytes = vhtest::ReadFileBytes(image);
  std::vector<int> reached;
  for (int k = 1; k <= kWrites; ++k) {
    // Only each sector's first byte is checked; an unwritten sector stays zero, which never equals
    // a k of 1 or more.
    const char first = bytes[static_cast<std::size_t>(k) * 512];
    if (first == static_cast<char>(k)) reached.push_back(k);
  }
  return reached;
}

TEST_P(VolumeWriteFaults, StopTheRunAtThePlannedWrite) {
  const FaultCase& c = GetParam();
  vh::MachineConfig config;
  // On the ini route the plan goes into the machine config written before the run, and no fault
  // variables are set.
  if (c.where == "ini") config.fault = {c.atWrite, c.kind};
  vhtest::TempMachine machine(config, {{'C', 64 * 1024}});
  // VH_MACHINE points the program at the temporary machine and VH_CLOCK selects the virtual clock.
  std::map<std::string, std::string> env = {{"VH_MACHINE", machine.dir().string()}, {"VH_CLOCK", "virtual"}};
  if (c.where == "env") {
    env["VH_FAULT_AT_WRITE"] = std::to_string(c.atWrite);
    env["VH_FAULT"] = vh::FaultKindName(c.kind);
  }

  vhtest::ProgramResult run = vhtest::RunProgram(VOLUME_WRITE_PROBE, {std::to_string(kWrites)}, env);

  EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
  EXPECT_EQ(run.out, c.screen);
  EXPECT_EQ(SectorsWritten(machine.image('C')), c.reached);
  // The recorded count must equal the number of writes that reached the volume, so a failed or
  // cut-off write is not counted.
  EXPECT_EQ(vh::ReadVolumeWriteCount(machine.dir()), c.reached.size());
}

const std::string kAllOk = "write 1 ok\nwrite 2 ok\nwrite 3 ok\nwrite 4 ok\nwrite 5 ok\nwrite 6 ok\n";

INSTANTIATE_TEST_SUITE_P(
    Plans, VolumeWriteFaults,
    ::testing::Values(
        FaultCase{"NoFault", "env", 0, vh::FaultKind::Fail, 0, {1, 2, 3, 4, 5, 6}, kAllOk},
        FaultCase{"FailThird", "env", 3, vh::FaultKind::Fail, 0, {1, 2, 4, 5, 6},
                  "write 1 ok\nwrite 2 ok\nwrite 3 failed\nwrite 4 ok\nwrite 5 ok\nwrite 6 ok\n"},
        FaultCase{"CrashThird", "env", 3, vh::FaultKind::Crash, vh::kExitPowerCut, {1, 2},
                  "write 1 ok\nwrite 2 ok\n"},
        FaultCase{"CrashFirstFromMachineSettings", "ini", 1, vh::FaultKind::Crash, vh::kExitPowerCut, {}, ""},
        FaultCase{"FailLastFromMachineSettings", "ini", 6, vh::FaultKind::Fail, 0, {1, 2, 3, 4, 5},
                  "write 1 ok\nwrite 2 ok\nwrite 3 ok\nwrite 4 ok\nwrite 5 ok\nwrite 6 failed\n"},
        FaultCase{"PlanBeyondTheRun", "env", 7, vh::FaultKind::Crash, 0, {1, 2, 3, 4, 5, 6}, kAllOk}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

TEST(VolumeWriteFaultSettings, MachineIniKeepsThePlan) {
  vh::MachineConfig config;
  config.fault = {12, vh::FaultKind::Crash};
  vh::MachineConfig back = vh::ParseMachineConfig(vh::SerializeMachineConfig(config), "machine.ini");
  EXPECT_EQ(back.fault.atWrite, 12u);
  EXPECT_EQ(back.fault.kind, vh::FaultKind::Crash);
  // An unknown fault name and a negative write number must both be rejected.
  EXPECT_THROW(vh::ParseMachineConfig("[machine]\nfault = melt\n", "machine.ini"), std::exception);
  EXPECT_THROW(vh::ParseMachineConfig("[machine]\nfault-at-write = -1\n", "machine.ini"), std::exception);
}

}  // namespace
