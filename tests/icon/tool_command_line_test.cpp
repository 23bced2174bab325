// The command lines of vhrc, pic2ico and iconx: what they write, and clear
// messages with a clean exit status for wrong arguments and bad input.
#include "run_program.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace vhtest::icon {
namespace {

class ToolCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    vhtest::WriteFileBytes(dir_ / "picture.txt", "[legend]\nW white\nk black\n[pixels]\nWk\nkW\n");
    vhtest::WriteFileBytes(dir_ / "bad picture.txt", "[legend]\nW white\n[pixels]\nWx\n");
    vhtest::WriteFileBytes(dir_ / "icon.rc", "7 ICON \"picture.ico\"\n");
    vhtest::WriteFileBytes(dir_ / "bad.rc", "7 ICON \"picture.ico\"\n7 BITMAP \"x\"\n");
    vhtest::WriteFileBytes(dir_ / "missing.rc", "7 ICON \"nothing.ico\"\n");
  }

  // Full path as a string, used both in argument lists and in the expected messages.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  vhtest::TempFolder dir_;
};

// Exit status 2 marks usage errors and 1 marks input that cannot be handled; the message only has
// to appear somewhere in stderr, and stdout must stay empty every time.
TEST_F(ToolCommandLine, RefusesWrongArgumentsAndBadInputWithAMessage) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // A path that does not exist, used both as an argument and inside the expected message.
  const std::string missing = Path("missing");
  // A second script is refused as an unexpected argument with status 2 before any file is read;
  // "65536" is refused with the same message as a non-number; listing iconx itself checks an ELF
  // file that has no resources.
  const Case cases[] = {
      {VH_PIC2ICO, {}, 2, "PICTURE.txt is required"},
      {VH_PIC2ICO, {Path("picture.txt")}, 2, "OUTPUT.ico is required"},
      {VH_PIC2ICO, {missing, Path("out.ico")}, 1, "cannot open " + missing},
      {VH_PIC2ICO, {Path("bad picture.txt"), Path("out.ico")}, 1, "bad picture.txt:4: error: 'x' is not in the legend"},
      {VH_PIC2ICO, {Path("picture.txt"), Path("no/such/dir/out.ico")}, 1, "cannot write"},
      {VH_VHRC, {"-o", Path("out")}, 2, "SCRIPT.rc is required"},
      {VH_VHRC, {Path("icon.rc")}, 2, "-o is required"},
      {VH_VHRC, {"-o"}, 2, "-o: 1 required TEXT missing"},
      {VH_VHRC, {"-o", Path("out"), "--frobnicate", Path("icon.rc")}, 2, "not expected: --frobnicate"},
      {VH_VHRC, {"-o", Path("out"), Path("icon.rc"), Path("bad.rc")}, 2, "not expected: " + Path("bad.rc")},
      {VH_VHRC, {"-o", Path("out"), missing}, 1, "cannot open " + missing},
      {VH_VHRC, {"-o", Path("out"), Path("bad.rc")}, 1, "bad.rc:2: error: expected ICON or VERSIONINFO"},
      {VH_VHRC, {"-o", Path("out"), Path("missing.rc")}, 1, "missing.rc:1: error: cannot find file \"nothing.ico\""},
      {VH_ICONX, {}, 2, "A subcommand is required"},
      {VH_ICONX, {"show", VH_ICON_PROGRAM}, 2, "A subcommand is required"},
      {VH_ICONX, {"icon", VH_ICON_PROGRAM, "101"}, 2, "OUTPUT.ico is required"},
      {VH_ICONX, {"version", VH_ICON_PROGRAM, "--language"}, 2, "--language: 1 required TEXT missing"},
      {VH_ICONX, {"version", VH_ICON_PROGRAM, "--language", "65536"}, 2, "--language needs a number"},
      {VH_ICONX, {"list", missing}, 1, missing + ": file not found"},
      {VH_ICONX, {"list", Path("picture.txt")}, 1, "not an ELF program file"},
      {VH_ICONX, {"list", VH_ICONX}, 1, "the file has no resources"},
      {VH_ICONX, {"icon", VH_ICON_PROGRAM, "102", Path("x.ico")}, 1, "no RT_GROUP_ICON resource 102"},
      {VH_ICONX, {"icon", VH_ICON_PROGRAM, "Main", Path("x.ico")}, 1, "no RT_GROUP_ICON resource \"Main\""},
      {VH_ICONX, {"icon", VH_ICON_PROGRAM, "101", Path("x.ico"), "--language", "1031"}, 1, "not in that language"},
      {VH_ICONX, {"version", VH_ICONX}, 1, "no RT_VERSION resource 1"},
  };
  // `what` names only the program and the argument count, since the stderr text shows which case
  // failed.
  for (const Case& c : cases) {
    const vhtest::ProgramResult run = vhtest::RunProgram(c.program, c.args);
    const std::string what = c.program + " with " + std::to_string(c.args.size()) + " arguments";
    EXPECT_EQ(run.exitStatus, c.exitCode) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << what << " said: " << run.err;
    EXPECT_EQ(run.out, "") << what;
  }
  // x.ico is what the icon subcommand would write and out is what vhrc would write; no failing run
  // may leave either behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.ico"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

// Picture to .ico, .ico to resource section through a script, then that section packed into an ELF
// file and read back with iconx.
TEST_F(ToolCommandLine, BuildAPictureIntoAProgramSectionAndListIt) {
  ASSERT_EQ(vhtest::RunProgram(VH_PIC2ICO, {Path("picture.txt"), Path("picture.ico")}).exitStatus, 0);
  const vhtest::ProgramResult compiled = vhtest::RunProgram(
      VH_VHRC, {"-o", Path("icon.rsrc"), "--asm", Path("icon.s"), "--depfile", Path("icon.d"), Path("icon.rc")});
  ASSERT_EQ(compiled.exitStatus, 0) << compiled.err;
  // A successful compile prints nothing on either stream.
  EXPECT_EQ(compiled.out + compiled.err, "");

  const auto asmBytes = ReadBytes(dir_ / "icon.s");
  const std::string assembler(asmBytes.begin(), asmBytes.end());
  // The assembler file must declare .rsrc as a progbits section that pulls in the compiled file by
  // its full path.
  EXPECT_NE(assembler.find(".section .rsrc,\"\",%progbits"), std::string::npos) << assembler;
  EXPECT_NE(assembler.find(".incbin \"" + Path("icon.rsrc") + "\""), std::string::npos) << assembler;
  const auto depBytes = ReadBytes(dir_ / "icon.d");
  const std::string depfile(depBytes.begin(), depBytes.end());
  // Make syntax: the target, then the script and the icon it references, each on its own continued
  // line.
  EXPECT_EQ(depfile, Path("icon.rsrc") + ": \\\n  " + Path("icon.rc") + " \\\n  " + Path("picture.ico") + "\n");

  // MakeElf defaults to a 64-bit file holding the compiled bytes as its .rsrc section.
  WriteBytes(dir_ / "program", MakeElf({{".rsrc", ReadBytes(dir_ / "icon.rsrc")}}));
  const vhtest::ProgramResult listed = vhtest::RunProgram(VH_ICONX, {"list", Path("program")});
  ASSERT_EQ(listed.exitStatus, 0) << listed.err;
  const auto ico = ReadBytes(dir_ / "picture.ico");
  // A one-image .ico has a 6-byte header and one 16-byte directory entry, so the RT_ICON data is
  // the file size minus 22. The group is 20 bytes: a 6-byte header plus one 14-byte entry.
  EXPECT_EQ(listed.out,
            "TYPE                NAME        LANGUAGE  SIZE\n"
            "RT_ICON             1           1033      " +
                std::to_string(ico.size() - 22) +
                "\n"
                "RT_GROUP_ICON       7           1033      20\n");
  // Extracting group 7 must rebuild the original .ico byte for byte.
  ASSERT_EQ(vhtest::RunProgram(VH_ICONX, {"icon", Path("program"), "7", Path("back.ico")}).exitStatus, 0);
  EXPECT_EQ(ReadBytes(dir_ / "back.ico"), ico);
}

}  // namespace
}  // namespace vhtest::icon
