// What the Win32 facade tells about the system from the machine's settings:
// the computer's name, the version, and the process token with its groups.
#include <gtest/gtest.h>

#include <vector>

#include "temp_machine.h"
#include "win32/win32api.h"

namespace vhtest {
namespace {

// Builds a machine setting from the computer name, whether the user is an administrator, and the
// operating system; other fields keep their defaults.
vh::MachineConfig Config(const std::string& name, bool administrator, vh::OsFlavour os) {
  vh::MachineConfig config;
  config.computerName = name;
  config.administrator = administrator;
  config.os = os;
  return config;
}

TEST(ComputerName, IsTheMachinesSetting) {
  TempMachine machine(Config("BUILDHOST-7", true, vh::OsFlavour::Nt5));
  machine.Attach();
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(name, &size));
  EXPECT_EQ(std::u16string(name), u"BUILDHOST-7");
  // On success size is the name's length without the terminator: 11 for BUILDHOST-7.
  EXPECT_EQ(size, 11u);
}

TEST(ComputerName, ABufferTooSmallGetsTheSizeNeeded) {
  TempMachine machine(Config("BUILDHOST-7", true, vh::OsFlavour::Nt5));
  machine.Attach();
  // Eleven characters leave no room for the terminator, so the call fails, sets size to 12 with
  // the terminator counted, and leaves the buffer untouched.
  WCHAR name[11] = {u'x'};
  DWORD size = 11;
  EXPECT_FALSE(GetComputerNameW(name, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(name[0], u'x');
}

struct VersionCase {
  vh::OsFlavour os;
  DWORD major;
  DWORD minor;
  DWORD build;
};

class SystemVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SystemVersion, FollowsTheMachinesOperatingSystem) {
  TempMachine machine(Config("PC", true, GetParam().os));
  machine.Attach();
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  // Both flavours report the NT platform; only major, minor and build differ from case to case.
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, GetParam().major);
  EXPECT_EQ(info.dwMinorVersion, GetParam().minor);
  EXPECT_EQ(info.dwBuildNumber, GetParam().build);
  // With dwOSVersionInfoSize set to 20, which is not sizeof info, the same call now fails.
  info.dwOSVersionInfoSize = 20;
  EXPECT_FALSE(GetVersionExW(&info));
}

INSTANTIATE_TEST_SUITE_P(Systems, SystemVersion,
                         ::testing::Values(VersionCase{vh::OsFlavour::Nt4, 4, 0, 1381},
                                           VersionCase{vh::OsFlavour::Nt5, 5, 1, 2600}));

// The groups of the token, as a program reads them: the count, then each
// group's SID.
std::vector<std::vector<BYTE>> TokenGroupsOf(HANDLE token) {
  // Asks first with no buffer to learn the size needed, as programs do, then reads into a buffer
  // of that size.
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // uint64_t elements give the TOKEN_GROUPS structure 8-byte alignment, and needed / 8 + 1 rounds
  // up: needed 44 gives 6 elements, 48 bytes.
  std::vector<std::uint64_t> buffer(needed / 8 + 1);
  EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed));
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  std::vector<std::vector<BYTE>> sids;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const BYTE* sid = static_cast<const BYTE*>(groups->Groups[i].Sid);
    // Copies each SID's bytes by GetLengthSid, since the SIDs point into buffer, which is freed on
    // return.
    sids.emplace_back(sid, sid + GetLengthSid(groups->Groups[i].Sid));
  }
  return sids;
}

class ProcessToken : public ::testing::TestWithParam<bool> {};

TEST_P(ProcessToken, HoldsTheAdministratorsGroupOnlyForAnAdministrator) {
  const bool administrator = GetParam();
  TempMachine machine(Config("PC", administrator, vh::OsFlavour::Nt5));
  machine.Attach();
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                       &admins));
  // The bytes the administrators group SID is expected to have, checked first against what
  // AllocateAndInitializeSid builds, so that the token search compares like with like.
  const std::vector<BYTE> wanted = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
  ASSERT_EQ(GetLengthSid(admins), wanted.size());
  EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(admins), static_cast<BYTE*>(admins) + wanted.size()), wanted);

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  int found = 0;
  // Counts exact byte matches: the group must appear once for an administrator and not at all
  // otherwise.
  for (const auto& sid : TokenGroupsOf(token)) found += sid == wanted;
  EXPECT_EQ(found, administrator ? 1 : 0);
  // member starts opposite to the expected answer, so the check shows the call wrote it.
  BOOL member = !administrator;
  EXPECT_TRUE(CheckTokenMembership(nullptr, admins, &member));
  EXPECT_EQ(member, administrator ? TRUE : FALSE);
  FreeSid(admins);
  CloseHandle(token);
}

INSTANTIATE_TEST_SUITE_P(Users, ProcessToken, ::testing::Bool());

TEST(ProcessTokenRights, ATokenOpenedWithoutQueryCannotBeRead) {
  TempMachine machine;
  machine.Attach();
  HANDLE token = nullptr;
  // Opened with SYNCHRONIZE only, so reading its groups is denied; below, a thread handle is
  // refused where a process handle is needed.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), SYNCHRONIZE, &token));
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(OpenProcessToken(GetCurrentThread(), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace vhtest
