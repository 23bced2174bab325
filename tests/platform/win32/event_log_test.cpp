// The application event log: events that processes of a machine report are
// kept in the machine folder and read back by 'machine eventlog'.
#include "machine/event_log.h"

#include <gtest/gtest.h>

#include "run_program.h"
#include "temp_machine.h"
#include "win32/win32api.h"

namespace vhtest {
namespace {

class EventLog : public ::testing::Test {
 protected:
  // Runs the probe as a separate process of this machine on the virtual clock, so its report lands
  // in the log in the machine folder.
  ProgramResult Probe(const std::vector<std::string>& words) const {
    return RunProgram(CONSOLE_PROBE, words, {{"VH_MACHINE", machine_.dir().string()}, {"VH_CLOCK", "virtual"}});
  }
  // Runs 'machine eventlog' on the machine folder; extra words such as --source come after the
  // folder.
  ProgramResult Show(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> words = {"eventlog", machine_.dir().string()};
    words.insert(words.end(), more.begin(), more.end());
    return RunProgram(MACHINE_TOOL, words);
  }

  TempMachine machine_;
};

TEST_F(EventLog, EventsOfSeveralProcessesAreShownInTheirOrder) {
  ASSERT_EQ(Probe({"report", "Varnholt", "The Varnholt Module x.exe has reported \"\"(0x80040154)"}).exitStatus, 0);
  // Two texts, one with a line break and one with a backslash: the listing shows each line of a
  // text indented on its own line and the backslash unchanged.
  ASSERT_EQ(Probe({"report", "Other", "first line\nsecond line", "back\\slash"}).exitStatus, 0);

  ProgramResult shown = Show();
  ASSERT_EQ(shown.exitStatus, 0) << shown.err;
  const std::string& out = shown.out;
  // Records are numbered from 1 in the order reported: the output starts with record 1, and record
  // 2 starts a later line.
  const std::size_t first = out.find("1  ");
  const std::size_t second = out.find("\n2  ");
  ASSERT_EQ(first, 0u) << out;
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_NE(out.find("  information  Varnholt  event 0xC0000019  category 0  on VARNHOLT-PC\n"
                     "    The Varnholt Module x.exe has reported \"\"(0x80040154)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  information  Other  event 0xC0000019  category 0  on VARNHOLT-PC\n"
                     "    first line\n    second line\n    back\\slash\n"),
            std::string::npos)
      << out;

  ProgramResult one = Show({"--source", "Other"});
  EXPECT_EQ(one.out.find("Varnholt  event"), std::string::npos) << one.out;
  // With --source only the second record is listed, and it keeps its number 2 rather than being
  // renumbered.
  EXPECT_EQ(one.out.find("2  "), 0u) << one.out;
}

TEST_F(EventLog, IsAFileAPersonCanReadInTheMachineFolder) {
  ASSERT_EQ(Probe({"report", "Varnholt", "text"}).exitStatus, 0);
  const std::string text = ReadFileBytes(machine_.dir() / vh::EventLog::kFile);
  // rfind from position 0 checks a prefix: the file starts with the first record's header.
  EXPECT_EQ(text.rfind("event 1\ntime ", 0), 0u) << text;
  // Each field is one line of name and value, each text a 'string' line, and 'end' closes the
  // record.
  EXPECT_NE(text.find("\nsource Varnholt\ntype information\ncategory 0\nid 0xC0000019\ncomputer VARNHOLT-PC\n"
                      "string text\nend\n"),
            std::string::npos)
      << text;
}

TEST_F(EventLog, AnEmptyLogSaysSo) {
  ProgramResult shown = Show();
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_EQ(shown.out, "no events\n");
}

TEST_F(EventLog, ADamagedLogIsReportedWithItsLine) {
  WriteFileBytes(machine_.dir() / vh::EventLog::kFile, "event 1\nsource X\nnonsense here\nend\n");
  ProgramResult shown = Show();
  EXPECT_EQ(shown.exitStatus, 1);
  EXPECT_NE(shown.err.find(std::string(vh::EventLog::kFile) + ":3:"), std::string::npos) << shown.err;
}

TEST_F(EventLog, SourcesOnOtherComputersCannotBeReached) {
  machine_.Attach();
  // The local computer's name is accepted with or without leading backslashes and in lower case;
  // another computer's name fails.
  EXPECT_NE(RegisterEventSourceW(u"\\\\VARNHOLT-PC", u"Varnholt"), nullptr);
  EXPECT_NE(RegisterEventSourceW(u"varnholt-pc", u"Varnholt"), nullptr);
  EXPECT_EQ(RegisterEventSourceW(u"\\\\ELSEWHERE", u"Varnholt"), nullptr);
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
  // An empty source name is refused too, with a different error.
  EXPECT_EQ(RegisterEventSourceW(nullptr, u""), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(EventLog, AReportNeedsAnEventSourceHandle) {
  machine_.Attach();
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  LPCWSTR texts[] = {u"text"};
  // An event handle is the wrong type of object for ReportEventW, and a deregistered source handle
  // no longer works for reporting or for deregistering again.
  EXPECT_FALSE(ReportEventW(event, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, texts, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE source = RegisterEventSourceW(nullptr, u"Varnholt");
  ASSERT_TRUE(DeregisterEventSource(source));
  EXPECT_FALSE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, texts, nullptr));
  EXPECT_FALSE(DeregisterEventSource(source));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(EventLog, KeepsTheTypeTheUserAndTheData) {
  machine_.Attach();
  HANDLE source = RegisterEventSourceW(nullptr, u"Varnholt");
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  // Builds the SID whose string form the record's user field must show below.
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &admins));
  BYTE data[] = {0x0A, 0xFF};
  // No strings and two bytes of raw data, so the record keeps the data while its strings stay
  // empty.
  ASSERT_TRUE(ReportEventW(source, EVENTLOG_WARNING_TYPE, 7, 42, admins, 0, 2, nullptr, data));
  FreeSid(admins);
  auto records = vh::EventLog(machine_.dir()).Read();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, EVENTLOG_WARNING_TYPE);
  EXPECT_EQ(records[0].category, 7);
  EXPECT_EQ(records[0].id, 42u);
  EXPECT_EQ(records[0].user, "S-1-5-32-544");
  EXPECT_EQ(records[0].data, (std::vector<std::uint8_t>{0x0A, 0xFF}));
  EXPECT_TRUE(records[0].strings.empty());
}

}  // namespace
}  // namespace vhtest
