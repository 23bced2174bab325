// The stand-in service on real processes: started by activation or by
// `machine service`, it answers a connection with the ready notice and a
// heartbeat, runs a job now with the boot-time program that fits the
// volume (which the independent checkers find intact afterwards), schedules
// a boot-time job that `machine boot` then carries out, stops a job through
// the program's abort, and refuses a non-administrator and a client of
// another computer.
#include <sys/wait.h>

#include <filesystem>

#include "run_program.h"
#include "service_client.h"
#include "service_commands.h"

namespace vhtest::service {
namespace {

using namespace vh::service;

const std::vector<std::uint32_t> kJobNowNotices = {kReady, kJobAccepted, kJobEnded};

TEST_F(ServiceTest, ConnectGetsTheReadyNoticeAndHeartbeatsUntilTheDisconnectEndsTheService) {
  Connection c = Connect();
  ASSERT_TRUE(c.own->WaitFor(kReady));
  EXPECT_TRUE(c.own->WaitFor(kHeartbeat));
  pid_t service = RegisteredService().value();
  Disconnect(c);
  // Started by activation, the service ends with its last client.
  int status = -1;
  ASSERT_EQ(::waitpid(service, &status, 0), service);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(RegisteredService().has_value());
}

struct JobNowCase {
  const char* name;
  ServiceTest::Volume volume;
  vh::OsFlavour os;     // the FAT program runs only on NT 5 systems
  const char* program;  // the command line the service runs
};

class JobNow : public ServiceTest, public ::testing::WithParamInterface<JobNowCase> {
 protected:
  JobNow() : ServiceTest(GetParam().os) {}
};

TEST_P(JobNow, RunsTheFittingProgramAndLeavesTheVolumeIntact) {
  MakeVolume(GetParam().volume);
  Connection c = Connect();
  ASSERT_TRUE(c.own->WaitFor(kReady));
  Send(c, kJobStart, JobPayload());
  ASSERT_TRUE(c.own->WaitFor(kJobEnded));
  EXPECT_EQ(c.own->Commands(), kJobNowNotices);
  std::string log = ServiceLog();
  EXPECT_NE(log.find(std::string("job on C:: ") + GetParam().program), std::string::npos) << log;
  // The program's own screen, the prompt answered through its keyboard.
  EXPECT_NE(log.find("Brackmoor"), std::string::npos) << log;
  EXPECT_NE(log.find("ended with exit status"), std::string::npos) << log;
  EXPECT_EQ(BootExecute(), std::vector<std::string>{"autocheck autochk *"});
  Disconnect(c);
  ExpectVolumeIntact();
}

INSTANTIATE_TEST_SUITE_P(Volumes, JobNow,
                         ::testing::Values(JobNowCase{"Ntfs", ServiceTest::Volume::Ntfs, vh::OsFlavour::Nt4,
                                                      "EarlyNtfs C: FILES=FULL MFT=MIN NTFS3=YES"},
                                           JobNowCase{"Fat32", ServiceTest::Volume::Fat32, vh::OsFlavour::Nt5,
                                                      "EarlyFat C:"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(ServiceTest, AStopDuringTheJobIsAcceptedAndTheVolumeStaysConsistent) {
  MakeVolume(Volume::Ntfs);
  Connection c = Connect();
  ASSERT_TRUE(c.own->WaitFor(kReady));
  Send(c, kJobStart, JobPayload());
  ASSERT_TRUE(c.own->WaitFor(kJobAccepted));
  Send(c, kJobStop, JobPayload());
  ASSERT_TRUE(c.own->WaitFor(kJobEnded));
  std::vector<std::uint32_t> commands = c.own->Commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kJobAccepted), 2);
  Disconnect(c);
  ExpectVolumeIntact();
}

TEST_F(BootTimeJob, IsScheduledAndTheNextBootCarriesItOut) {
  MakeVolume(Volume::Fat16);
  Connection c = Connect();
  ASSERT_TRUE(c.own->WaitFor(kReady));
  Send(c, kJobStart, JobPayload(u"-BO"));
  ASSERT_TRUE(c.own->WaitFor(kJobEnded));
  EXPECT_EQ(c.own->Commands(), kJobNowNotices);
  Disconnect(c);
  EXPECT_EQ(BootExecute(), (std::vector<std::string>{"autocheck autochk *", "EarlyFat C:"}));
  ExpectTheNextBootCarriesItOut();
}

TEST_F(ServiceTest, AJobFromAUserWhoIsNoAdministratorIsRefused) {
  MakeVolume(Volume::Ntfs);
  Connection c = Connect();
  ASSERT_TRUE(c.own->WaitFor(kReady));
  SetAdministrator(false);
  Send(c, kJobStart, JobPayload());
  ASSERT_TRUE(c.own->WaitFor(kEngineFailedToStart));
  EXPECT_EQ(c.own->Commands(), (std::vector<std::uint32_t>{kReady, kEngineFailedToStart}));
  EXPECT_NE(ServiceLog().find("refused: the user is not an administrator"), std::string::npos) << ServiceLog();
  Disconnect(c);
  ExpectVolumeIntact();
}

TEST_F(ServiceTest, AVolumeThatCannotBeWrittenGetsItsNoticeAndNoRun) {
  MakeVolume(Volume::Ntfs);
  std::filesystem::permissions(image(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  Connection c = Connect();
  ASSERT_TRUE(c.own->WaitFor(kReady));
  Send(c, kJobStart, JobPayload());
  ASSERT_TRUE(c.own->WaitFor(kEngineFailedToStart));
  EXPECT_EQ(c.own->Commands(), (std::vector<std::uint32_t>{kReady, kVolumeNotWriteable, kEngineFailedToStart}));
  Disconnect(c);
  ExpectVolumeIntact();
}

TEST_F(ServiceTest, AClientOfAnotherComputerIsNotServed) {
  MakeVolume(Volume::Ntfs);
  Connection foreign = Connect(u"FARAWAY");
  Send(foreign, kJobStart, JobPayload());
  // The service acts on commands in their order: once a client of this
  // machine is ready, the foreign client's commands have been dealt with.
  Connection local = Connect();
  ASSERT_TRUE(local.own->WaitFor(kReady));
  EXPECT_TRUE(foreign.own->Commands().empty());
  EXPECT_NE(ServiceLog().find("connection from computer 'FARAWAY' refused"), std::string::npos) << ServiceLog();
  Disconnect(local);
  Disconnect(foreign);
  ExpectVolumeIntact();
}

TEST_F(ServiceTest, MachineServiceStartsTheServiceThatClientsReachAndStopsIt) {
  ProgramResult start = RunProgram(MACHINE_COMMAND, {"service", dir(), "start", "--clock", "virtual"});
  ASSERT_EQ(start.exitStatus, 0) << start.out << start.err;
  pid_t service = RegisteredService().value();
  Connection c = Connect();
  ASSERT_TRUE(c.own->WaitFor(kReady));
  EXPECT_EQ(RegisteredService(), service);
  Disconnect(c);
  // Not started by activation, it serves on without clients.
  EXPECT_EQ(RegisteredService(), service);
  ProgramResult stop = RunProgram(MACHINE_COMMAND, {"service", dir(), "stop"});
  EXPECT_EQ(stop.exitStatus, 0) << stop.out << stop.err;
  EXPECT_EQ(stop.out, "service stopped\n");
  EXPECT_FALSE(RegisteredService().has_value());
  ProgramResult again = RunProgram(MACHINE_COMMAND, {"service", dir(), "stop"});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_EQ(again.err, "machine: no service runs on this machine\n");
}

}  // namespace
}  // namespace vhtest::service
