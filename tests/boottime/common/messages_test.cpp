/*
 * Tests the runtime's log and message output. The log is a UTF-16LE file that starts with a
 * byte-order mark; each line ends in CR LF, and an existing file is replaced. A log level and the
 * bScreenLog flag decide which calls reach the screen, the log, both, or neither. Error reports
 * name the line, the source file name, the saved command line and the current file record. MemDump
 * writes hex lines in a fixed layout. Utf16Le builds the expected file bytes from a UTF-16 string.
 */
#include <filesystem>
#include <fstream>

#include "runtime_fixture.h"
#include "text/utf.h"

namespace {

using vhtest::ReadFileBytes;
using vhtest::RuntimeTest;

class Messages : public RuntimeTest {};

// Writes each UTF-16 unit low byte first: u'a' (0x0061) becomes 0x61 then 0x00.
std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

TEST_F(Messages, LogFileBytes) {
  std::filesystem::path path = machine_.folder_a() / "test.log";
  {
    // The older file's text is absent from the expected bytes, so opening the log replaces the
    // file.
    std::ofstream old(path);
    old << "an older log";
  }
  OpenLog();
  WriteToLogFile(hLogFile, u"abc");
  WriteToLogFile(hLogFile, u"abc\n");
  WriteToLogFile(hLogFile, u"\n\n");
  WriteToLogFile(hLogFile, u"");
  WriteToLogFile(hLogFile, u"\r 50%\nnext");
  EXPECT_FALSE(WriteToLogFile(nullptr, u"x"));
  EXPECT_TRUE(CloseLogFile(hLogFile));
  EXPECT_FALSE(CloseLogFile(nullptr));
  // Each newline becomes CR LF, text without a final newline gets CR LF appended, an empty string
  // writes nothing, and a lone CR stays as it is. For example, "\r 50%\nnext" becomes "\r
  // 50%\r\nnext\r\n".
  EXPECT_EQ(ReadFileBytes(path),
            "\xFF\xFE" + Utf16Le(u"abc\r\nabc\r\n\r\n\r\n\r 50%\r\nnext\r\n"));
}

TEST_F(Messages, LogFileIsOpenedExclusivelyAndNeedsAPlace) {
  OpenLog();
  // A second open of the already-open log fails, as does a path whose folder does not exist.
  EXPECT_EQ(InitializeLogFile(u"A:\\test.log"), nullptr);
  EXPECT_EQ(InitializeLogFile(u"A:\\no\\such\\folder.log"), nullptr);
}

TEST_F(Messages, LevelGatesAndChannels) {
  OpenLog();
  testing::internal::CaptureStdout();
  lLogLevel = 5;
  // At level 5 Message writes nothing; at level 6 it reaches the log.
  Message(u"hidden", -1, nullptr);
  lLogLevel = 6;
  Message(u"shown", -1, nullptr);
  MessageFunction(u"text", 3, u"param");
  RemoteMessageBox(u"box", u"title");
  lLogLevel = 1;
  ShowMessage(u"screen only at level 1\n");
  lLogLevel = 2;
  ShowMessage(u"screen and log\n");
  ShowProgress(u"\rprogress");
  ShowDiag(u"diag\n");
  // ShowProgress reaches the screen but never the log. ShowMessage at level 1 reaches only the
  // screen, and at level 2 the log as well.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "screen only at level 1\nscreen and log\n\rprogressdiag\n");
  // MessageFunction joins text, number and parameter with spaces. RemoteMessageBox logs -1 between
  // its text and its title.
  EXPECT_EQ(LogText(), "shown\r\ntext 3 param\r\nbox -1 title\r\nscreen and log\r\ndiag\r\n");
}

TEST_F(Messages, ScreenShowsTracesOnlyWithTheScreenFlag) {
  testing::internal::CaptureStdout();
  lLogLevel = 9;
  MessageFunction(u"quiet", -1, nullptr);
  bScreenLog = TRUE;
  TRACE_CALL(2, u"GetFrs", u"ReadFile");
  ShowProgress(u"\r 10%");
  std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_EQ(screen.substr(0, 7), "GetFrs:");
  EXPECT_NE(screen.find("->ReadFile\n\r 10%"), std::string::npos);
  // Even at level 9, MessageFunction stays off the screen; only TRACE_CALL output and progress
  // appear.
  EXPECT_EQ(screen.find("quiet"), std::string::npos);
}

TEST_F(Messages, ErrorReportNamesLineFileCommandLineAndRecord) {
  testing::internal::CaptureStdout();
  ReportError(u"EF", 77, "/src/boottime/ntfs/offntfs.cpp");
  // With no log open and no screen flag, the report goes nowhere.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // invisible without log or screen flag

  char program[] = "\"C:\\boot\\EarlyNtfs.exe\"";
  char volume[] = "C:";
  char* argv[] = {program, volume};
  SaveCommandLine(2, argv);
  OpenLog();
  VolData.FileRecordNumber = 0x100000024LL;
  ReportError(u"EH", 1234, "/src/boottime/ntfs/offntfs.cpp");
  // The program path loses its folder and quotes. The file number is the low 32 bits of the record
  // number: 0x100000024 gives 0x24, which is 36.
  EXPECT_EQ(LogText(), "Error #EH at line 1234 in offntfs.cpp (EarlyNtfs.exe  C: ) at file #36\r\n\r\n");
  EXPECT_EQ(CurrentFRN(), 0x100000024LL);
  EXPECT_EQ(std::u16string(JustFileName(u"a\\b\\c.cpp")), u"c.cpp");
  EXPECT_EQ(std::u16string(JustFileName(u"plain")), u"plain");
  EXPECT_EQ(std::u16string(GetString(nullptr, 0, 5, nullptr)), u"Temporary string to hold error message text....");
}

TEST_F(Messages, MemDumpLines) {
  OpenLog();
  BYTE bytes[17];
  for (int i = 0; i < 17; ++i) bytes[i] = static_cast<BYTE>(0x41 + i);
  // A zero byte and a percent sign test how the text column shows a byte that is not printable and
  // a format character.
  bytes[1] = 0x00;
  bytes[2] = '%';
  MemDump(bytes, 16, u"Record");
  std::string log = LogText();
  std::size_t title = log.find("Record (@0x");
  ASSERT_NE(title, std::string::npos);
  std::string lines = log.substr(log.find("\r\n\r\n", title) + 4);
  EXPECT_EQ(lines,
            "000000: 41002544 45464748 494a4b4c 4d4e4f50 A.%%DEFGHIJKLMNOP\r\n"
            "\r\n");

  // Deleting the log file makes the next OpenLog start from empty text.
  std::filesystem::remove(machine_.folder_a() / "test.log");
  CloseLogFile(hLogFile);
  OpenLog();
  MemDump(bytes, 17, u"R");
  log = LogText();
  lines = log.substr(log.find("\r\n\r\n") + 4);
  EXPECT_EQ(lines,
            "000000: 41002544 45464748 494a4b4c 4d4e4f50 A.%%DEFGHIJKLMNOP\r\n"
            "000010: 51                                  Q\r\n"
            "\r\n");

  CloseLogFile(hLogFile);
  OpenLog(u"A:\\zero.log");
  MemDump(bytes, 0, u"Z");
  log = LogText("zero.log");
  lines = log.substr(log.find("\r\n\r\n") + 4);
  // Zero bytes still produce one line: the offset and 36 spaces of empty hex column.
  EXPECT_EQ(lines, "000000: " + std::string(36, ' ') + "\r\n\r\n");
}

}  // namespace
