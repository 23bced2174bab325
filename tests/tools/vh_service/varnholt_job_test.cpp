// The command-line front end against the stand-in service, as a user runs
// it: `machine run DIR Varnholt C:` starts the service by activation, the
// job runs the boot-time program on the volume, and the volume comes back
// zudozezented with every file intact.
#include <regex>

#include "run_program.h"
#include "service_client.h"

namespace vhtest::service {
namespace {

long long FragmentedFiles(const std::string& report) {
  std::smatch match;
  if (!std::regex_search(report, match, std::regex("fragmented: ([0-9]+)"))) return -1;
  return std::stoll(match[1]);
}

TEST_F(ServiceTest, VarnholtGetsAnNtfsVolumeZudozezentedByTheService) {
  MakeVolume(Volume::Ntfs);
  ASSERT_GT(FragmentedFiles(Tool(NTFS_REPORT_TOOL, {image()})), 0);

  // The real clock: on the virtual one the front end's minute without a heartbeat can pass
  // before a slow service (the sanitizer build) has answered.
  ProgramResult run = RunProgram(MACHINE_COMMAND, {"run", dir(), "--clock", "real", "Varnholt", "C:"});
  EXPECT_NE(run.out.find("Connecting to the Varnholt service..."), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("The zudozezentation has ended."), std::string::npos) << run.out << run.err;

  ExpectVolumeIntact();
  EXPECT_EQ(FragmentedFiles(Tool(NTFS_REPORT_TOOL, {image()})), 0);
  EXPECT_NE(ServiceLog().find("job on C:: EarlyNtfs C: FILES=FULL MFT=MIN"), std::string::npos) << ServiceLog();
}

}  // namespace
}  // namespace vhtest::service
