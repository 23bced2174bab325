/*
 * Tests the runtime's registry calls against the machine's stored registry. They cover opening the
 * Session Manager key, querying a value in two calls, and writing a value that is larger than a
 * record and then finding it in the machine's registry file. They also cover the status each
 * failing call returns and the error report it logs. The Query helper makes the size call and then
 * the data call. MultiString turns UTF-16 text into the little-endian bytes that REG_MULTI_SZ data
 * holds. Each test opens its key under HKEY_LOCAL_MACHINE and closes it at the end.
 */
#include <vector>

#include "machine/machine.h"
#include "machine/machine_error.h"
#include "runtime_fixture.h"
#include "text/utf.h"

namespace {

using vhtest::RuntimeTest;

constexpr const char16_t* kSessionManager = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

class Registry : public RuntimeTest {
 protected:
  // The first call passes null data so that count receives the size. The vector gets that many
  // bytes, and the second call passes count as the buffer size and rewrites it. These are EXPECTs,
  // not ASSERTs, so a failed size call goes on with an empty buffer.
  std::vector<BYTE> Query(HKEY key, const char16_t* name, DWORD& type, DWORD& count) {
    EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, nullptr, &count), 0);
    std::vector<BYTE> data(count);
    EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, data.data(), &count), 0);
    return data;
  }
  // Each char16_t becomes two bytes, low byte first: u'A' (0x0041) gives 0x41, 0x00. No terminator
  // is added, so the caller must put the closing nulls in the text.
  static std::vector<BYTE> MultiString(const std::u16string& entries) {
    std::vector<BYTE> bytes;
    for (char16_t c : entries) {
      bytes.push_back(static_cast<BYTE>(c & 0xFF));
      bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
  }
};

TEST_F(Registry, QueryFirstForTheCountThenForTheData) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key), 0);
  DWORD type = 0;
  DWORD count = 0;
  std::vector<BYTE> data = Query(key, u"BootExecute", type, count);
  EXPECT_EQ(type, REG_MULTI_SZ);
  // The count is the whole record: 12 bytes of header and the data.
  std::vector<BYTE> expected = MultiString(std::u16string(u"autocheck autochk *") + u'\0' + u'\0');
  EXPECT_EQ(count, 12 + expected.size());
  // The buffer was sized from count, which includes the 12 header bytes, so it is cut back to the
  // value's own length before the comparison.
  data.resize(expected.size());
  EXPECT_EQ(data, expected);
  EXPECT_EQ(RegCloseKey(key), 0);
}

TEST_F(Registry, ValuesLargerThanTheRecordAreReadInFull) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key), 0);
  std::u16string entries;
  // Each entry is 18 characters, one letter and a null, which is 20 UTF-16 units or 40 bytes. The
  // letters run A to Z and then A to N. With the final null the value is 40 * 40 + 2 = 1602 bytes.
  for (int i = 0; i < 40; ++i)
    entries += u"autocheck autochk " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u'\0';
  entries += u'\0';
  std::vector<BYTE> big = MultiString(entries);
  // Makes sure the value is over 516 bytes, as the test's title requires; otherwise the test would
  // not exercise a large value.
  ASSERT_GT(big.size(), 516u);
  ASSERT_EQ(RegSetValueEx(key, u"BootExecute", 0, REG_MULTI_SZ, big.data(), static_cast<DWORD>(big.size())), 0);
  DWORD type = 0;
  DWORD count = 0;
  std::vector<BYTE> data = Query(key, u"BootExecute", type, count);
  EXPECT_EQ(count, 12 + big.size());
  data.resize(big.size());
  EXPECT_EQ(data, big);
  RegCloseKey(key);

  // The change is in the machine's registry file at once, for the next program.
  auto stored = vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadOnly);
  const vh::RegValue* value = stored->registry().FindKey(kSessionManager)->FindValue(u"bootexecute");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->data, big);
}

TEST_F(Registry, FailuresAreReportedWithTheirStatus) {
  OpenLog();
  HKEY key = nullptr;
  // The first open passes a key handle other than HKEY_LOCAL_MACHINE and expects a Win32 error
  // code. The other failures below expect NT status values.
  EXPECT_EQ(RegOpenKeyEx(reinterpret_cast<HKEY>(0x80000001u), u"Software", 0, KEY_READ, &key),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SYSTEM\\MountedDevices", 0, KEY_READ, &key),
            STATUS_OBJECT_NAME_NOT_FOUND);
  // A path spelled in other cases opens the same key, so key names are matched without regard to
  // case.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"system\\currentcontrolset\\control\\SESSION MANAGER", 0,
                         KEY_QUERY_VALUE, &key),
            0);
  DWORD type = 0;
  DWORD count = 0;
  EXPECT_EQ(RegQueryValueEx(key, u"NoSuchValue", nullptr, &type, nullptr, &count), STATUS_OBJECT_NAME_NOT_FOUND);
  // A key opened for reading refuses changes.
  BYTE one[4] = {1, 0, 0, 0};
  EXPECT_EQ(RegSetValueEx(key, u"X", 0, REG_DWORD, one, 4), STATUS_ACCESS_DENIED);
  RegCloseKey(key);
  // The first close succeeded, so closing the same handle a second time is refused.
  EXPECT_EQ(RegCloseKey(key), STATUS_INVALID_HANDLE);
  std::string log = LogText();
  std::size_t reports = 0;
  // Counts every report header in the log, searching from one character past each hit so that the
  // same hit is not found again. Each header must be followed later by the NativeRegistry.cpp
  // tail.
  for (std::size_t at = log.find("Error #EH at line "); at != std::string::npos;
       at = log.find("Error #EH at line ", at + 1)) {
    ++reports;
    EXPECT_NE(log.find(" in NativeRegistry.cpp () at file #0\r\n\r\n", at), std::string::npos);
  }
  // Five failing calls were made above: the two opens, the missing value, the refused set and the
  // second close. That gives one report for each.
  EXPECT_EQ(reports, 5u);
}

}  // namespace
