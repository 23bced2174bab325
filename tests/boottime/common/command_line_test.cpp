/*
 * Tests how the runtime stores and reports the program's command line. SaveCommandLine builds the
 * saved line from argv. Saved reads it back through GetCommandLine and Reported through
 * MyGetCommandLine, both converted from UTF-16 to UTF-8 for comparison. The Startup tests instead
 * launch STARTUP_PROBE through the host loader, passing the machine folder and the command line in
 * the VH_MACHINE and VH_COMMAND_LINE environment variables. They then check the probe's printed
 * arguments, saved line, environment and exit status.
 */
#include <algorithm>
#include <string>

#include "machine/process.h"
#include "run_program.h"
#include "runtime_fixture.h"
#include "text/utf.h"

namespace {

using vhtest::RuntimeTest;

class CommandLine : public RuntimeTest {};

std::string Saved() { return vh::Utf16ToUtf8(GetCommandLine()); }

std::string Reported() {
  // The report is bounded by this buffer; longer lines are cut to fit, as LongLinesAreCutInReports
  // checks.
  WCHAR buffer[kCommandLineBuffer];
  return vh::Utf16ToUtf8(MyGetCommandLine(buffer));
}

TEST_F(CommandLine, SavedLineJoinsArgumentsWithATrailingBlank) {
  char program[] = "C:\\boot\\prog.exe";
  char volume[] = "C:";
  char* argv[] = {program, volume};
  ASSERT_TRUE(SaveCommandLine(2, argv));
  // Each argument is followed by one blank, the last one included.
  EXPECT_EQ(Saved(), "C:\\boot\\prog.exe C: ");
  EXPECT_EQ(Reported(), "C:\\boot\\prog.exe C: ");
}

TEST_F(CommandLine, ReportsCutAQuotedProgramPathToItsFileName) {
  char program[] = "\"C:\\boot\\prog.exe\"";
  char volume[] = "C:";
  char* argv[] = {program, volume};
  ASSERT_TRUE(SaveCommandLine(2, argv));
  EXPECT_EQ(Saved(), "\"C:\\boot\\prog.exe\" C: ");
  // The path up to the last backslash is dropped along with the opening quote, and the closing
  // quote shows as a blank, which gives two blanks before C:.
  EXPECT_EQ(Reported(), "prog.exe  C: ");
}

TEST_F(CommandLine, QuotesWithoutAPathOrWithoutAPairLeaveTheLine) {
  char quotedName[] = "\"prog\"";
  char* one[] = {quotedName};
  ASSERT_TRUE(SaveCommandLine(1, one));
  // A quoted name with no backslash is reported just as saved.
  EXPECT_EQ(Reported(), "\"prog\" ");
  char halfQuoted[] = "\"C:\\prog";
  char* two[] = {halfQuoted};
  ASSERT_TRUE(SaveCommandLine(1, two));
  // An opening quote with no closing one also leaves the line as saved.
  EXPECT_EQ(Reported(), "\"C:\\prog ");
}

TEST_F(CommandLine, LongLinesAreCutInReports) {
  std::string longArgument(600, 'x');
  char* argv[] = {longArgument.data()};
  ASSERT_TRUE(SaveCommandLine(1, argv));
  // 600 characters come back as kCommandLineBuffer - 1: one slot holds the terminator, and the
  // trailing blank is cut off along with the rest.
  EXPECT_EQ(Reported(), std::string(kCommandLineBuffer - 1, 'x'));
}

TEST_F(CommandLine, MissingLineIsReportedOnce) {
  OpenLog();
  // No line was saved in this test, so the call returns null and logs an error.
  EXPECT_EQ(GetCommandLine(), nullptr);
  std::string log = LogText();
  EXPECT_NE(log.find("Error #EF at line "), std::string::npos);
  EXPECT_NE(log.find(" in Startup.cpp () at file #0\r\n\r\n"), std::string::npos);
  // Searching again from just past the first match shows that the error is logged only once.
  EXPECT_EQ(log.find("Error #EF", log.find("Error #EF") + 1), std::string::npos);
}

// Start-up through the host loader, as the session manager starts a program.
class Startup : public ::testing::Test {
 protected:
  vhtest::ProgramResult Run(const std::string& commandLine) {
    return vhtest::RunProgram(STARTUP_PROBE, {}, {{"VH_MACHINE", machine_.dir().string()},
                                                  {"VH_COMMAND_LINE", commandLine}});
  }
  vhtest::TempMachine machine_;
};

TEST_F(Startup, ArgumentsAreRunsOfBytesAboveBlank) {
  struct Case {
    std::string commandLine;
    std::string arguments;
  };
  // Blanks, tabs and control bytes all split arguments, and quotes do not group, so "C: x" gives
  // two arguments that each keep their quote.
  const Case cases[] = {
      {"probe C: PAGE=ZERO", "argv[0]=<probe>\nargv[1]=<C:>\nargv[2]=<PAGE=ZERO>\n"},
      {"  probe\t\tC:  ", "argv[0]=<probe>\nargv[1]=<C:>\n"},
      {"probe \"C: x\"", "argv[0]=<probe>\nargv[1]=<\"C:>\nargv[2]=<x\">\n"},
      // U+00E9 is byte 0xE9 in the ANSI code page: a separator.
      {"probe ab\u00e9cd", "argv[0]=<probe>\nargv[1]=<ab>\nargv[2]=<cd>\n"},
      // A character outside the code page becomes '?', which stays.
      {"probe a\u4e2db", "argv[0]=<probe>\nargv[1]=<a?b>\n"},
      {"probe a\x01" "b", "argv[0]=<probe>\nargv[1]=<a>\nargv[2]=<b>\n"},
  };
  for (const auto& c : cases) {
    auto result = Run(c.commandLine);
    EXPECT_EQ(result.out.substr(0, c.arguments.size()), c.arguments) << c.commandLine;
    // main's result (the argument count) is the exit status.
    EXPECT_EQ(result.exitStatus, static_cast<int>(std::count(c.arguments.begin(), c.arguments.end(), '\n')));
  }
}

TEST_F(Startup, SavedLineAndEnvironmentReachTheProgram) {
  auto result = Run("\"C:\\boot\\probe.exe\" C:");
  EXPECT_NE(result.out.find("saved=<\"C:\\boot\\probe.exe\" C: >\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("report=<probe.exe  C: >\n"), std::string::npos) << result.out;
  // The session manager's environment from the registry, %SystemRoot% expanded.
  EXPECT_NE(result.out.find("envc=3 first=<ComSpec=C:\\WINNT\\system32\\cmd.exe>"), std::string::npos) << result.out;
}

TEST_F(Startup, WithoutACommandLineTheHostArgumentsAreUsed) {
  auto result = vhtest::RunProgram(STARTUP_PROBE, {"C:", "LOG=9"}, {{"VH_MACHINE", machine_.dir().string()}});
  // With no VH_COMMAND_LINE, the saved line is built from the probe's name and the host arguments,
  // each followed by a blank.
  EXPECT_NE(result.out.find("saved=<startup_probe C: LOG=9 >"), std::string::npos) << result.out;
}

TEST_F(Startup, RestartEndsTheProcessWithTheRestartStatus) {
  auto result = Run("probe restart");
  EXPECT_EQ(result.exitStatus, vh::kExitRestart);
  EXPECT_EQ(result.out.find("restart refused"), std::string::npos);
}

// "probe a a ... a z" (or "... a zz") of the given length, at least 8 characters.
std::string LongCommandLine(std::size_t length) {
  std::string line = "probe";
  while (line.size() + 3 < length) line += " a";
  // Example: for 9, "probe" grows to "probe a" (7); 7 + 3 is not 9, so " z" is added, giving
  // "probe a z". For 8, "probe" stays and " zz" gives "probe zz".
  return line + (line.size() + 3 == length ? " zz" : " z");
}

TEST_F(Startup, CommandLineUpToTheLimitArrivesWhole) {
  const std::string line = LongCommandLine(32767);
  ASSERT_EQ(line.size(), 32767u);
  auto result = Run(line);
  const std::size_t words = std::count(line.begin(), line.end(), ' ') + 1;
  EXPECT_NE(result.out.find("argv[" + std::to_string(words - 1) + "]=<z>\n"), std::string::npos);
  // The exit status keeps only the low eight bits of the argument count, so the count is taken
  // modulo 256.
  EXPECT_EQ(result.exitStatus, static_cast<int>(words % 256));
}

TEST_F(Startup, LongerCommandLinesAreRefusedNotCut) {
  for (std::size_t length : {32768u, 32769u, 40001u, 65537u}) {
    auto result = Run(LongCommandLine(length));
    // An over-long line fails before main runs: exit status 3, nothing on stdout, and the length
    // named on stderr.
    EXPECT_EQ(result.exitStatus, 3) << length;
    EXPECT_EQ(result.out, "") << length;
    EXPECT_EQ(result.err, "startup_probe: the command line is " + std::to_string(length) +
                              " characters long; at most 32767 fit\n");
  }
}

TEST_F(Startup, WithoutAMachineTheLoaderExplains) {
  // An empty VH_MACHINE leaves the loader nothing to run on.
  auto result = vhtest::RunProgram(STARTUP_PROBE, {}, {{"VH_MACHINE", ""}});
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_NE(result.err.find("no machine to run on"), std::string::npos);
}

}  // namespace
