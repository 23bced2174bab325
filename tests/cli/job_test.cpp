// A job from connect to end against the service peer, and the ways it is
// cut short: Ctrl+C while it runs, Ctrl+C once or twice while the engine
// starts, the engine failing, and the service falling silent.
#include <gtest/gtest.h>

#include <csignal>

#include "varnholt_machine.h"

namespace vhtest::cli {
namespace {

// The line the program shows once the job is accepted; tests wait for it before acting.
const std::string kJobAccepted = "Zudozezenting drive C:. Press Ctrl+C to stop.";

// Joins lines with a newline after each, so lines already taken by LinesUntil can be put back in
// front of the rest of the output.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(Job, RunsFromConnectToEndThroughTheMachineCommand) {
  VarnholtMachine m;
  auto peer = m.StartPeer();
  // Started through the machine tool's run command with a virtual clock, where the other tests use
  // RunVarnholt or StartVarnholt.
  StartedProgram varnholt(MACHINE_TOOL, {"run", m.machine().dir().string(), "--clock", "virtual", "Varnholt", "C:"});
  std::vector<std::string> shown = LinesUntil(varnholt, kJobAccepted);
  // PeerEnd makes the peer's job-end thread send the job end, which lets the run end with status
  // 0.
  m.SetEvent("PeerEnd");
  EXPECT_EQ(varnholt.Wait(), 0);
  EXPECT_EQ(Lines(shown) + varnholt.Output(), Text(988) + Text(999) + Text(996, "C") + Text(157) + ".\n");

  std::vector<std::string> seen = LinesUntil(*peer, "no objects");
  // The connect carries a class and the computer name; the job text is the drive's root path.
  EXPECT_TRUE(Contains(seen, "connect {89D1D671-DC12-11D2-A61F-00600897768C} VARNHOLT-PC"));
  EXPECT_TRUE(Contains(seen, "job \\\\.\\C:\\"));
  EXPECT_TRUE(Contains(seen, "ending job"));
  EXPECT_TRUE(Contains(seen, "delivered 8626"));
  EXPECT_TRUE(Contains(seen, "delivered 8602"));
  // A job that ends on its own never delivers 8638, which only the stop tests expect.
  EXPECT_FALSE(Contains(seen, "delivered 8638"));
  EXPECT_EQ(peer->Wait(), 0);
}

TEST(Job, ABootTimeJobIsAskedForWithItsMark) {
  VarnholtMachine m;
  auto peer = m.StartPeer({"--engine-fails"});
  EXPECT_EQ(m.RunVarnholt({"C:", "/Boot"}).exitStatus, 1);
  std::vector<std::string> seen = LinesUntil(*peer, "no objects");
  // /Boot adds "-BO" to the job text.
  EXPECT_TRUE(Contains(seen, "job \\\\.\\C:\\-BO"));
}

struct StopCase {
  const char* name;
  int signal;
  bool ctrlC;  // Ctrl+C says so on the screen (debug); closing the console does not
};

class StopWhileTheJobRuns : public ::testing::TestWithParam<StopCase> {};

// The signal comes after the accepted line; the program sends a stop request and ends with status
// 1, and the peer never reports "ending job" because it answers the stop without waiting for
// PeerEnd.
TEST_P(StopWhileTheJobRuns, AsksTheServiceToStopIt) {
  VarnholtMachine m;
  auto peer = m.StartPeer();
  auto varnholt = m.StartVarnholt({"C:", "/DEBUG"});
  LinesUntil(*varnholt, kJobAccepted);
  varnholt->Signal(GetParam().signal);
  EXPECT_EQ(varnholt->Wait(), 1);
  // The stop is accepted and its end notice arrives while the stop request
  // is sent; from "stop accepted" the end notice does not finish the run,
  // so the wait for it runs out.
  EXPECT_EQ(varnholt->Output(), (GetParam().ctrlC ? Text(149) + ".\n" : "") + Text(1001) + ".\n" + Text(997, "C") +
                                    "Aborting Zudozezentation on drive C: is not confirmed.\n");
  std::vector<std::string> seen = LinesUntil(*peer, "no objects");
  EXPECT_TRUE(Contains(seen, "delivered 8638"));
  EXPECT_FALSE(Contains(seen, "ending job"));
}

// Only SIGINT prints text 149 before the rest.
INSTANTIATE_TEST_SUITE_P(Signals, StopWhileTheJobRuns,
                         ::testing::Values(StopCase{"CtrlC", SIGINT, true}, StopCase{"ConsoleClosed", SIGHUP, false},
                                           StopCase{"Terminated", SIGTERM, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Job, CtrlCBeforeTheServiceIsReadyEndsTheProgramAndFreesTheInstance) {
  VarnholtMachine m;
  // The peer keeps the delivery of 8597 waiting, so the signal arrives before the service is
  // ready.
  auto peer = m.StartPeer({"--hold", "8597"});
  auto varnholt = m.StartVarnholt({"C:"});
  LinesUntil(*peer, "holding 8597");
  varnholt->Signal(SIGINT);
  // 128 plus the signal number is the exit status of a program ended by SIGINT.
  EXPECT_EQ(varnholt->Wait(), 128 + SIGINT);
  // PeerGo frees the held call so the peer can finish and report "no objects".
  m.SetEvent("PeerGo");
  LinesUntil(*peer, "no objects");
  EXPECT_EQ(peer->Wait(), 0);

  // The ended program held the single-instance semaphore no longer.
  auto next = m.StartPeer({"--engine-fails"});
  ProgramResult run = m.RunVarnholt({"C:"});
  // A second run can start and show its first two texts; without /DEBUG the engine failure adds
  // nothing to its output.
  EXPECT_EQ(run.out, Text(988) + Text(999));
}

TEST(Job, NoticesForTheJobsVolumeAreShownWhileTheEngineStarts) {
  VarnholtMachine m;
  auto peer = m.StartPeer({"--notices"});
  auto varnholt = m.StartVarnholt({"C:", "/DEBUG"});
  std::vector<std::string> shown = LinesUntil(*varnholt, kJobAccepted);
  m.SetEvent("PeerEnd");
  EXPECT_EQ(varnholt->Wait(), 0);
  // The notice for another drive and the ignored command show nothing.
  EXPECT_EQ(Lines(shown) + varnholt->Output(),
            Text(988) + Text(999) + Text(994, "C") + Text(716) + "\n" + Text(693, "\\\\.\\C:\\") + "\n" +
                "PostMessageConsole - UNKNOWN COMMAND = 8999\n" + Text(996, "C") + Text(157) + ".\n");
}

TEST(Job, OneCtrlCWhileTheEngineStartsWarnsAndStopsTheJobOnceAccepted) {
  VarnholtMachine m;
  // Holding 8112 keeps the engine starting, so the first Ctrl+C only warns.
  auto peer = m.StartPeer({"--hold", "8112"});
  auto varnholt = m.StartVarnholt({"C:"});
  LinesUntil(*peer, "holding 8112");
  varnholt->Signal(SIGINT);
  LinesUntil(*varnholt, "The zudozezentation engine is starting. Press Ctrl+C again to leave without waiting for it.");
  m.SetEvent("PeerGo");
  EXPECT_EQ(varnholt->Wait(), 1);
  // After PeerGo the job is accepted and then stopped, which delivers 8638 to the peer.
  EXPECT_EQ(varnholt->Output(), Text(996, "C") + Text(1001) + ".\n" + Text(997, "C"));
  EXPECT_TRUE(Contains(LinesUntil(*peer, "no objects"), "delivered 8638"));
}

TEST(Job, TwoCtrlCWhileTheEngineStartsLeaveWithoutAJob) {
  VarnholtMachine m;
  auto peer = m.StartPeer({"--hold", "8112"});
  // Lowercase /debug here and -DEBUG in the engine-failure test are taken like /DEBUG.
  auto varnholt = m.StartVarnholt({"C:", "/debug"});
  LinesUntil(*peer, "holding 8112");
  varnholt->Signal(SIGINT);
  LinesUntil(*varnholt, "The zudozezentation engine is starting. Press Ctrl+C again to leave without waiting for it.");
  varnholt->Signal(SIGINT);
  LinesUntil(*varnholt, "User pressed CTRL+C at least twice during the starting engine process.");
  m.SetEvent("PeerGo");
  EXPECT_EQ(varnholt->Wait(), 1);
  // Only text 995 follows the second message; the peer gets 8602 but never the stop 8638.
  EXPECT_EQ(varnholt->Output(), Text(995));
  std::vector<std::string> seen = LinesUntil(*peer, "no objects");
  EXPECT_FALSE(Contains(seen, "delivered 8638"));
  EXPECT_TRUE(Contains(seen, "delivered 8602"));
}

TEST(Job, AnEngineThatFailsToStartEndsTheRun) {
  VarnholtMachine m;
  auto peer = m.StartPeer({"--engine-fails"});
  ProgramResult run = m.RunVarnholt({"C:", "-DEBUG"});
  // With debug output the engine failure shows its own line before text 995.
  EXPECT_EQ(run.out,
            Text(988) + Text(999) + Text(994, "C") + "PostMessageConsole - ID_ENGINE_FAILED_START\n" + Text(995));
  EXPECT_EQ(run.exitStatus, 1);
}

TEST(Job, AServiceSilentForAMinuteEndsTheRun) {
  VarnholtMachine m;
  // Without heartbeats the program gives up on the service with status 1, and the job never ends
  // on the peer's side.
  auto peer = m.StartPeer({"--no-heartbeat"});
  ProgramResult run = m.RunVarnholt({"C:", "/DEBUG"});
  EXPECT_EQ(run.out, Text(988) + Text(999) + Text(994, "C") + Text(996, "C") + "Service terminated or aborted.\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(Contains(LinesUntil(*peer, "no objects"), "ending job"));
}

}  // namespace
}  // namespace vhtest::cli
