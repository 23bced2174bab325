// Every tool and subcommand answers -h and --help with its usage, --version
// with the build's one version, and a wrong option with one line and exit 2.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

// One row of the table: the name the tool's messages must start with, the executable to run, and
// the subcommand words placed before the tested option.
struct Command {
  const char* name;                // the tool as it names itself
  const char* path;
  std::vector<std::string> words;  // the subcommand, if any
  bool hasVersion = true;          // false where --version is an option of the command's own
};

// gtest prints a parameter through this PrintTo, so failures read, for example, "fat-check verify"
// rather than raw bytes.
void PrintTo(const Command& command, std::ostream* out) {
  *out << command.name;
  for (const auto& word : command.words) *out << " " << word;
}

// Each row goes through the three tests below. A tool's top-level row has no words, and only
// ntfs-image create turns off the version test.
const Command kCommands[] = {
    {"machine", MACHINE_TOOL, {}},
    {"machine", MACHINE_TOOL, {"create"}},
    {"machine", MACHINE_TOOL, {"reg"}},
    {"machine", MACHINE_TOOL, {"schedule"}},
    {"machine", MACHINE_TOOL, {"boot"}},
    {"machine", MACHINE_TOOL, {"run"}},
    {"machine", MACHINE_TOOL, {"event"}},
    {"machine", MACHINE_TOOL, {"eventlog"}},
    {"ntfs-image", NTFS_IMAGE_TOOL, {}},
    {"ntfs-image", NTFS_IMAGE_TOOL, {"create"}, false},
    {"ntfs-check", NTFS_CHECK_TOOL, {}},
    {"ntfs-check", NTFS_CHECK_TOOL, {"record"}},
    {"ntfs-check", NTFS_CHECK_TOOL, {"verify"}},
    {"ntfs-check", NTFS_CHECK_TOOL, {"consistency"}},
    {"ntfs-report", NTFS_REPORT_TOOL, {}},
    {"fat-image", FAT_IMAGE_TOOL, {}},
    {"fat-image", FAT_IMAGE_TOOL, {"create"}},
    {"fat-check", FAT_CHECK_TOOL, {}},
    {"fat-check", FAT_CHECK_TOOL, {"record"}},
    {"fat-check", FAT_CHECK_TOOL, {"verify"}},
    {"fat-check", FAT_CHECK_TOOL, {"consistency"}},
    {"fat-check", FAT_CHECK_TOOL, {"extents"}},
    {"fat-report", FAT_REPORT_TOOL, {}},
    {"iconx", ICONX_TOOL, {}},
    {"iconx", ICONX_TOOL, {"list"}},
    {"iconx", ICONX_TOOL, {"icon"}},
    {"iconx", ICONX_TOOL, {"version"}},
    {"pic2ico", PIC2ICO_TOOL, {}},
    {"vhrc", VHRC_TOOL, {}},
};

class ToolCommandLines : public ::testing::TestWithParam<Command> {
 protected:
  // The tested word comes after the subcommand words, so "fat-check verify --help" reaches the
  // subcommand's parser, not the top-level one.
  vhtest::ProgramResult Run(const std::string& word) const {
    std::vector<std::string> args = GetParam().words;
    args.push_back(word);
    return vhtest::RunProgram(GetParam().path, args);
  }
};

TEST_P(ToolCommandLines, HelpShowsTheUsage) {
  const vhtest::ProgramResult help = Run("--help");
  EXPECT_EQ(help.exitStatus, 0);
  // rfind from position 0 can only match at the start, so this requires the output to begin with
  // "usage:".
  EXPECT_EQ(help.out.rfind("usage:", 0), 0u) << help.out;
  std::string synopsis = GetParam().name;
  for (const auto& word : GetParam().words) synopsis += " " + word;
  // The synopsis is the name and the subcommand joined by a space, for example "ntfs-check
  // record".
  EXPECT_NE(help.out.find(synopsis), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  const vhtest::ProgramResult shortHelp = Run("-h");
  EXPECT_EQ(shortHelp.exitStatus, 0);
  // -h must print exactly what --help printed.
  EXPECT_EQ(shortHelp.out, help.out);
}

TEST_P(ToolCommandLines, VersionIsTheBuildsVersion) {
  if (!GetParam().hasVersion) GTEST_SKIP() << "--version is an option of this command";
  const vhtest::ProgramResult version = Run("--version");
  EXPECT_EQ(version.exitStatus, 0);
  // The whole output is one line: the name, a space, the version and a newline.
  EXPECT_EQ(version.out, std::string(GetParam().name) + " " + VH_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

TEST_P(ToolCommandLines, AWrongOptionIsOneLineAndStatusTwo) {
  const vhtest::ProgramResult wrong = Run("--bogus-option");
  EXPECT_EQ(wrong.exitStatus, 2);
  EXPECT_EQ(wrong.out, "");
  // Standard error must start with the tool's name followed by ": ".
  EXPECT_EQ(wrong.err.rfind(std::string(GetParam().name) + ": ", 0), 0u) << wrong.err;
  // The first newline must be the last character, so the message is exactly one line.
  EXPECT_EQ(wrong.err.find('\n'), wrong.err.size() - 1) << wrong.err;
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolCommandLines, ::testing::ValuesIn(kCommands),
                         [](const auto& tested) {
                           // Hyphens and spaces both become '_', so "ntfs-check verify" becomes
                           // the test name ntfs_check_verify.
                           std::string name = tested.param.name;
                           for (const auto& word : tested.param.words) name += "_" + word;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
