// The command-line front end against the stand-in service, as a user runs
// it: `machine run DIR Varnholt C:` starts the service by activation, the
// job runs the boot-time program on the volume, and the volume comes back
// zudozezented with every file intact; a Ctrl+C stops the job between files,
// and a boot-time job is scheduled for the next boot to carry out.
#include <chrono>
#include <csignal>
#include <functional>
#include <regex>
#include <thread>

#include "machine/process.h"
#include "run_program.h"
#include "service_client.h"
#include "started_program.h"

namespace vhtest::service {
namespace {

const std::string kJobAccepted = "Zudozezenting drive C:. Press Ctrl+C to stop.";
const std::string kJobEnded = "The zudozezentation has ended.";

long long FragmentedFiles(const std::string& report) {
  std::smatch match;
  if (!std::regex_search(report, match, std::regex("fragmented: ([0-9]+)"))) return -1;
  return std::stoll(match[1]);
}

// The real clock throughout: on the virtual one the front end's waits for the
// service (30 s for an answer, a minute for a heartbeat) can pass before a
// slow service (the sanitizer build) has answered.
std::vector<std::string> VarnholtOnTheRealClock(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> words = {"run", dir, "--clock", "real", "Varnholt"};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// The log once a line matches the pattern (the test fails when none
// comes: a bound only so a fault ends the test).
std::string LogOnceItHas(const std::function<std::string()>& readLog, const std::regex& pattern) {
  for (int i = 0; i < 600; ++i) {
    std::string log = readLog();
    if (std::regex_search(log, pattern)) return log;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the service's log never had it:\n" << readLog();
  return {};
}

TEST_F(ServiceTest, VarnholtGetsAnNtfsVolumeZudozezentedByTheService) {
  MakeVolume(Volume::Ntfs);
  ASSERT_GT(FragmentedFiles(Tool(NTFS_REPORT_TOOL, {image()})), 0);

  ProgramResult run = RunProgram(MACHINE_COMMAND, VarnholtOnTheRealClock(dir(), {"C:"}));
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Connecting to the Varnholt service..."), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find(kJobEnded), std::string::npos) << run.out << run.err;

  ExpectVolumeIntact();
  EXPECT_EQ(FragmentedFiles(Tool(NTFS_REPORT_TOOL, {image()})), 0);
  EXPECT_NE(ServiceLog().find("job on C:: EarlyNtfs C: FILES=FULL MFT=MIN"), std::string::npos) << ServiceLog();
}

TEST_F(ServiceTest, CtrlCWhileAnNtfsJobRunsStopsItBetweenFilesAndLeavesTheVolumeConsistent) {
  MakeVolume(Volume::Ntfs);
  // Started as a terminal's foreground group, which the terminal's Ctrl+C reaches.
  StartedProgram varnholt(MACHINE_COMMAND, VarnholtOnTheRealClock(dir(), {"C:", "/DEBUG"}));
  ASSERT_TRUE(varnholt.WaitForLine(kJobAccepted)) << varnholt.Output();
  // The boot-time program is still counting down to its run when the Esc comes.
  varnholt.SignalGroup(SIGINT);
  EXPECT_EQ(varnholt.Wait(), 1);
  // The stop is asked for and accepted; the stopped program keeps its closing pause for the
  // person at a boot screen, longer than the front end waits for the end notice.
  EXPECT_EQ(varnholt.Output(),
            "Ctrl+C pressed: asking the service to stop the zudozezentation.\n"
            "Stopping the zudozezentation of drive C:\n"
            "Aborting Zudozezentation on drive C: is not confirmed.\n");

  // The program ended through its own abort and its own end (it asks for the restart), not by a signal.
  const std::regex jobEnded("job on C: ended with exit status ([0-9]+)");
  std::string log = LogOnceItHas([this] { return ServiceLog(); }, jobEnded);
  std::smatch ended;
  ASSERT_TRUE(std::regex_search(log, ended, jobEnded));
  EXPECT_EQ(std::stoi(ended[1]), vh::kExitRestart) << log;
  EXPECT_NE(log.find("stop of the job on C: asked through the program's keyboard"), std::string::npos) << log;
  EXPECT_NE(log.find("Boot-time Varnholt was cancelled at user request."), std::string::npos) << log;
  ExpectVolumeIntact();
}

TEST_F(BootTimeJob, AskedByVarnholtIsScheduledByTheServiceAndCarriedOutByTheNextBoot) {
  MakeVolume(Volume::Fat16);
  ProgramResult run = RunProgram(MACHINE_COMMAND, VarnholtOnTheRealClock(dir(), {"C:", "/B"}));
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(kJobEnded), std::string::npos) << run.out << run.err;
  EXPECT_NE(ServiceLog().find("boot-time run of EarlyFat scheduled on C:"), std::string::npos) << ServiceLog();
  EXPECT_EQ(BootExecute(), (std::vector<std::string>{"autocheck autochk *", "EarlyFat C:"}));
  ExpectTheNextBootCarriesItOut();
}

}  // namespace
}  // namespace vhtest::service
