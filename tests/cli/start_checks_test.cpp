// The checks before the service is reached: the volume, the user, a second
// instance, the service itself; and the failure report in the event log.
#include <gtest/gtest.h>

#include <filesystem>

#include "text/utf.h"
#include "varnholt_machine.h"
#include "vhlib/vhlib.h"

namespace vhtest::cli {
namespace {

const std::string kServiceClass = "{F12FCA3B-35CB-45F1-845D-8C824C505003}";

TEST(StartChecks, AVolumeTheProductDoesNotHandleIsRefused) {
  VarnholtMachine m;
  std::filesystem::resize_file(m.image(), 0);
  std::filesystem::resize_file(m.image(), 8u << 20);
  ProgramResult run = m.RunVarnholt({"C:"});
  EXPECT_EQ(run.out, Text(988) + Text(692) + "\n");
  EXPECT_EQ(run.exitStatus, 1);
}

TEST(StartChecks, AVolumeThatCannotBeWrittenIsRefusedWithItsName) {
  VarnholtMachine m;
  m.machine().Attach();
  PVH_LOCAL_VOLUME_INFO info = nullptr;
  ASSERT_TRUE(LibGetLocalVolumeInfo(u"C:\\", &info));
  std::string name = vh::Utf16ToUtf8(info->DisplayName);
  TempMachine::Detach();
  std::filesystem::permissions(m.image(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  ProgramResult run = m.RunVarnholt({"C:"});
  EXPECT_EQ(run.out, Text(988) + Text(693, name) + "\n");
  EXPECT_NE(name, "");
  EXPECT_EQ(run.exitStatus, 1);
}

TEST(StartChecks, AUserWhoIsNotAnAdministratorIsRefused) {
  VarnholtMachine m(VarnholtConfig(vh::OsFlavour::Nt5, false));
  ProgramResult run = m.RunVarnholt({"C:"});
  EXPECT_EQ(run.out, Text(988) + Text(732) + "\n");
}

// A machine whose registry no longer names the service's class.
void RemoveServiceClass(VarnholtMachine& m) {
  const std::string key = "SOFTWARE\\Classes\\CLSID\\{F12FCA3B-35CB-45F1-845D-8C824C505003}";
  m.Machine("reg", {"delete", key});
}

TEST(StartChecks, AMissingServiceEndsTheRunWithoutAnEventWhenLoggingIsNotSetUp) {
  VarnholtMachine m;
  RemoveServiceClass(m);
  ProgramResult run = m.RunVarnholt({"C:", "-f"});
  EXPECT_EQ(run.out, Text(988) + Text(999) + Text(719) + "\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(m.VarnholtEvents().empty());
}

TEST(StartChecks, AMissingServiceIsReportedInTheEventLogWhenLoggingIsSetUp) {
  VarnholtMachine m;
  RemoveServiceClass(m);
  m.SetLoggingSwitches();
  ProgramResult run = m.RunVarnholt({"C:"});
  EXPECT_EQ(run.out, Text(988) + Text(999) + Text(719) + "\n");
  EXPECT_EQ(m.VarnholtEvents(), std::vector<std::string>{"The Varnholt Module Varnholt has reported the error "
                                                         "\"The class is not registered.\"(0x80040154) while calling "
                                                         "CoCreateInstanceEx on clsid " +
                                                         kServiceClass});
}

TEST(StartChecks, ASecondInstanceIsRefusedWithoutTouchingTheService) {
  VarnholtMachine m;
  auto peer = m.StartPeer({"--hold", "8112"});
  auto first = m.StartVarnholt({"C:"});
  ExpectLine(*peer, "holding 8112");

  ProgramResult second = m.RunVarnholt({"C:"});
  EXPECT_EQ(second.out, Text(988) + Text(745) + "\n" + Text(519) + "\n");
  EXPECT_EQ(second.exitStatus, 1);

  m.SetEvent("PeerGo");
  ExpectLine(*first, "Zudozezenting drive C:. Press Ctrl+C to stop.");
  m.SetEvent("PeerEnd");
  EXPECT_EQ(first->Wait(), 0);
  // No second connect: the second instance never reached the service.
  std::vector<std::string> lines = LinesUntil(*peer, "no objects");
  EXPECT_FALSE(Contains(lines, "delivered 8597"));
  EXPECT_EQ(peer->Wait(), 0);
}

}  // namespace
}  // namespace vhtest::cli
