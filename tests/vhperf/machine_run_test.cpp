// 'machine run' and 'machine event': a program started on a machine, and a
// person playing another program's events.
#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_machine.h"

namespace vhtest {
namespace {

// Each test runs the machine tool on a temporary machine of its own, so events and runs of one
// test never meet those of another.
class MachineCommand : public ::testing::Test {
 protected:
  ProgramResult Machine(std::vector<std::string> words) {
    // Puts the machine's directory right after the subcommand, so {"run", "--clock", ...} becomes
    // {"run", DIR, "--clock", ...}; words must hold at least the subcommand.
    words.insert(words.begin() + 1, machine_.dir().string());
    return RunProgram(MACHINE_TOOL, words);
  }
  TempMachine machine_;
};

TEST_F(MachineCommand, RunPassesTheMachineAndTheClockAndReturnsTheExitStatus) {
  ProgramResult run =
      Machine({"run", "--clock", "virtual", "/bin/sh", "-c", "echo \"$VH_MACHINE $VH_CLOCK\"; exit 7"});
  EXPECT_EQ(run.exitStatus, 7);
  // The tool hands the program an absolute machine path even though the test passed the directory
  // as it stands.
  EXPECT_EQ(run.out, std::filesystem::absolute(machine_.dir()).string() + " virtual\n");
}

TEST_F(MachineCommand, RunRefusesAMissingProgramAndAWrongClock) {
  EXPECT_EQ(Machine({"run", "no-such-program"}).exitStatus, 1);
  // A clock the tool does not know is a usage error with status 2, while a program or machine
  // directory that cannot be found gives 1.
  EXPECT_EQ(Machine({"run", "--clock", "sundial", "/bin/true"}).exitStatus, 2);
  EXPECT_EQ(RunProgram(MACHINE_TOOL, {"run", "/nonexistent/machine", "/bin/true"}).exitStatus, 1);
}

TEST_F(MachineCommand, EventsAreCreatedChangedShownAndDeleted) {
  // Each line shows name, kind, state and "kept"; a second create of the same name fails with 1.
  EXPECT_EQ(Machine({"event", "create", "DefragEngineEvent", "--type", "auto"}).out,
            "DefragEngineEvent  auto  reset  kept\n");
  EXPECT_EQ(Machine({"event", "create", "DefragEngineEvent"}).exitStatus, 1);
  EXPECT_EQ(Machine({"event", "set", "DefragEngineEvent"}).out, "DefragEngineEvent  auto  set  kept\n");
  EXPECT_EQ(Machine({"event", "reset", "DefragEngineEvent"}).out, "DefragEngineEvent  auto  reset  kept\n");
  EXPECT_EQ(Machine({"event", "show"}).out, "DefragEngineEvent  auto  reset  kept\n");
  EXPECT_EQ(Machine({"event", "delete", "DefragEngineEvent"}).exitStatus, 0);
  EXPECT_EQ(Machine({"event", "show"}).out, "");
  EXPECT_EQ(Machine({"event", "set", "DefragEngineEvent"}).exitStatus, 1);
}

TEST_F(MachineCommand, EventRefusesWrongWords) {
  EXPECT_EQ(Machine({"event", "toggle", "X"}).exitStatus, 2);
  EXPECT_EQ(Machine({"event", "create", "X", "--state", "maybe"}).exitStatus, 2);
  // A backslash in a name is refused with 1, while an unknown verb or state gives the usage status
  // 2.
  EXPECT_EQ(Machine({"event", "create", "A\\B"}).exitStatus, 1);
}

}  // namespace
}  // namespace vhtest
