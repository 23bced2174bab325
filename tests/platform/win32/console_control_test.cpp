// Console-control events from the host's signals, delivered to a real
// process that installed a handler: which event each signal is, the thread
// the handler runs on, and the system's default end when no handler takes
// the event.
#include <gtest/gtest.h>

#include <csignal>

#include "started_program.h"
#include "temp_machine.h"

namespace vhtest {
namespace {

std::map<std::string, std::string> Environment(const TempMachine& machine) {
  return {{"VH_MACHINE", machine.dir().string()}, {"VH_CLOCK", "real"}};
}

struct SignalCase {
  const char* title;
  int signal;
  const char* mode;  // what the handler answers, or ignore for Ctrl+C ignored
  int exitStatus;
  const char* shown;  // what the probe says after the event
};

class ConsoleEvents : public ::testing::TestWithParam<SignalCase> {
 protected:
  TempMachine machine_;
};

TEST_P(ConsoleEvents, ComeFromTheHostsSignals) {
  const SignalCase& c = GetParam();
  StartedProgram probe(CONSOLE_PROBE, {"ctrl", c.mode}, Environment(machine_));
  ASSERT_TRUE(probe.WaitForLine("ready"));
  probe.Signal(c.signal);
  if (std::string(c.mode) == "ignore") probe.Signal(SIGQUIT);
  EXPECT_EQ(probe.Wait(), c.exitStatus);
  EXPECT_EQ(probe.Output(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ConsoleEvents,
    ::testing::Values(SignalCase{"InterruptIsCtrlC", SIGINT, "true", 0, "event 0 on its own thread\n"},
                      SignalCase{"QuitIsCtrlBreak", SIGQUIT, "true", 0, "event 1 on its own thread\n"},
                      SignalCase{"HangUpClosesTheConsole", SIGHUP, "true", 0, "event 2 on its own thread\n"},
                      SignalCase{"TerminateClosesTheConsole", SIGTERM, "true", 0, "event 2 on its own thread\n"},
                      SignalCase{"UnhandledCtrlCEndsTheProcess", SIGINT, "false", 128 + SIGINT, ""},
                      SignalCase{"UnhandledCloseEndsTheProcess", SIGTERM, "false", 128 + SIGTERM, ""},
                      SignalCase{"IgnoredCtrlCLeavesCtrlBreak", SIGINT, "ignore", 0, "event 1 on its own thread\n"}),
    [](const auto& test) { return std::string(test.param.title); });

// A terminal's Ctrl+C reaches 'machine run' and the program alike; the
// program handles it and 'machine run' reports how the program ended.
TEST(ConsoleEventsThroughMachineRun, CtrlCOfTheTerminalReachesTheProgram) {
  TempMachine machine;
  StartedProgram run(MACHINE_TOOL, {"run", machine.dir().string(), "--clock", "real", CONSOLE_PROBE, "ctrl", "true"});
  ASSERT_TRUE(run.WaitForLine("ready"));
  run.SignalGroup(SIGINT);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Output(), "event 0 on its own thread\n");
}

}  // namespace
}  // namespace vhtest
