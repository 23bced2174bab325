// The boot simulation and scheduling: the machine command runs the
// BootExecute entries of a machine with a native program of the build.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "machine/volume_write_faults.h"
#include "run_program.h"
#include "temp_machine.h"
#include "text/utf.h"
#include "wintypes.h"

namespace {

// The key path inside HKLM. The reg command takes it without a hive prefix here.
constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

class BootCommand : public ::testing::Test {
 protected:
  vhtest::ProgramResult Machine(const std::vector<std::string>& args) {
    return vhtest::RunProgram(MACHINE_COMMAND, args);
  }
  // The two characters backslash and 0 separate entries in the REG_MULTI_SZ text handed to the reg
  // command. A failed set aborts the current test.
  void SetBootExecute(const std::string& entries) {
    auto r = Machine({"reg", dir(), "set", kSessionManager, "BootExecute", "REG_MULTI_SZ", entries});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
  }
  std::string dir() const { return machine_.dir().string(); }

  // A default machine config with one drive C of size 1 << 20.
  vhtest::TempMachine machine_{vh::MachineConfig{}, {{'C', 1 << 20}}};
};

TEST_F(BootCommand, RunsKnownProgramsAndSkipsTheOthers) {
  // autocheck is not a native program of this build, so it is skipped, and startup_probe then
  // echoes each of its arguments.
  SetBootExecute("autocheck autochk *\\0startup_probe C: PAGE=ZERO");
  auto r = Machine({"boot", dir(), "--clock", "virtual", "--no-keyboard"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(r.out.find("--- boot 1 ---\n[autocheck autochk *] skipped: not a program of this system\n"
                       "[startup_probe C: PAGE=ZERO]\nargv[0]=<startup_probe>\nargv[1]=<C:>\nargv[2]=<PAGE=ZERO>\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("--- 1 boot: boot 1 went on to the system ---\n"), std::string::npos) << r.out;
}

// "startup_probe a a ... a z" (or "... a zz") of the given length.
std::string LongEntry(std::size_t length) {
  // "startup_probe" is 13 characters, and each " a" adds 2. The loop stops within 3 of the target,
  // and " zz" or " z" makes up the exact length. For length 20: 13, 15, 17, then " zz" gives 20.
  // For length 19: 13, 15, 17, then " z" gives 19. Lengths under 15 come out longer than asked.
  std::string entry = "startup_probe";
  while (entry.size() + 3 < length) entry += " a";
  return entry + (entry.size() + 3 == length ? " zz" : " z");
}

TEST_F(BootCommand, EntriesLongerThanACommandLineHoldsAreRefused) {
  // 32767 is the most a command line holds. Traced through LongEntry, this gives 16376 " a" words
  // and a final " z", which is why argv[16377] is <z>.
  const std::string fits = LongEntry(32767);
  // Lengths one over, two over, and just past 64 KiB, each listed before the entry that fits so
  // that a refusal must not stop the run.
  for (std::size_t length : {32768u, 32769u, 65537u}) {
    SetBootExecute(LongEntry(length) + "\\0" + fits);
    auto r = Machine({"boot", dir(), "--clock", "virtual", "--no-keyboard"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The refusal line shows only the first 40 characters of the entry, followed by "...".
    EXPECT_NE(r.out.find("--- boot 1 ---\n[" + LongEntry(length).substr(0, 40) + "...] refused: " +
                         std::to_string(length) + " characters, more than the 32767 a command line holds\n[" +
                         fits + "]\nargv[0]=<startup_probe>\n"),
              std::string::npos)
        << length;
    // The entry that fits is started once, and reaches its program whole.
    EXPECT_EQ(r.out.find("argv[0]="), r.out.rfind("argv[0]="));
    EXPECT_NE(r.out.find("argv[16377]=<z>\n"), std::string::npos);
    EXPECT_NE(r.out.find("--- 1 boot: boot 1 went on to the system ---\n"), std::string::npos);
  }
}

TEST_F(BootCommand, ARestartBootsAgainUntilTheBound) {
  // Each boot restarts at the first entry, so the second entry never runs. After --max-boots the
  // command gives up with exit 1.
  SetBootExecute("startup_probe restart\\0startup_probe never reached");
  auto r = Machine({"boot", dir(), "--clock", "virtual", "--max-boots", "3"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out.find("never reached"), std::string::npos);
  EXPECT_NE(r.out.find("--- 3 boots: boot 1 restarted, boot 2 restarted, boot 3 restarted ---"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("still restarting after 3 boots"), std::string::npos);
}

// A planned fault stops the run at the chosen volume write: a failed write
// lets the program go on, a power cut ends the boot there. The closing line
// and the machine folder's count file tell how many writes were made.
TEST_F(BootCommand, AFaultStopsTheRunAtAVolumeWrite) {
  SetBootExecute("volume_write_probe 4");
  struct Case {
    std::vector<std::string> faultWords;
    std::string screen;
    std::string closing;
    std::uint64_t writes;
  };
  // volume_write_probe makes four writes. A failed write is not counted, so four writes with one
  // failing count 3. A crash at write 3 ends the boot before the probe prints anything more, so
  // the closing line follows directly after write 2.
  const Case cases[] = {
      {{}, "write 1 ok\nwrite 2 ok\nwrite 3 ok\nwrite 4 ok\n", "boot 1 went on to the system; 4 volume writes", 4},
      {{"--fault-at-write", "2"}, "write 1 ok\nwrite 2 failed\nwrite 3 ok\nwrite 4 ok\n",
       "boot 1 went on to the system; 3 volume writes", 3},
      {{"--fault-at-write", "3", "--fault", "crash"}, "write 1 ok\nwrite 2 ok\n--- 1 boot",
       "boot 1 lost its power; 2 volume writes", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"boot", dir(), "--clock", "virtual", "--no-keyboard"};
    args.insert(args.end(), c.faultWords.begin(), c.faultWords.end());
    auto r = Machine(args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find("[volume_write_probe 4]\n" + c.screen), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--- 1 boot: " + c.closing + " ---\n"), std::string::npos) << r.out;
    // The count file in the machine folder is checked after each of the three runs on the same
    // machine.
    EXPECT_EQ(vh::ReadVolumeWriteCount(machine_.dir()), c.writes);
  }
}

TEST_F(BootCommand, RefusesBadWords) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each bad word or combination must give a nonzero exit and the quoted message. A: is not one of
  // this machine's volume drives, and "C" lacks its colon.
  const Case cases[] = {
      {{"boot", dir(), "--keys", "2s:y", "--no-keyboard"}, "exclude each other"},
      {{"boot", dir(), "--clock", "fast"}, "--clock is real or virtual"},
      {{"boot", dir(), "--max-boots", "0"}, "--max-boots takes a number"},
      {{"boot", dir(), "--fault-at-write", "x"}, "--fault-at-write takes the number"},
      {{"boot", dir(), "--fault", "crash"}, "--fault needs --fault-at-write"},
      {{"boot", dir(), "--fault-at-write", "2", "--fault", "melt"}, "--fault is fail or crash"},
      {{"schedule", dir(), "A:", "EarlyNtfs"}, "not a volume drive"},
      {{"schedule", dir(), "C", "EarlyNtfs"}, "is not a volume"},
      {{"schedule", dir(), "C:"}, "PROGRAM is required"},
  };
  for (const auto& c : cases) {
    auto r = Machine(c.args);
    EXPECT_NE(r.exitStatus, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(BootCommand, ScheduleNeedsAFileSystemForItsMarker) {
  // The image is all zeros: no file system can take the marker file, and
  // BootExecute stays as it was.
  auto r = Machine({"schedule", dir(), "C:", "EarlyNtfs", "PAGE=KEEP"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("cannot write the marker file on C: (status 0xC000014F, no known file system)"),
            std::string::npos)
      << r.err;
  // The registry is read directly, in read-only mode, to show that the failed schedule left
  // BootExecute at its default single entry.
  auto machine = vh::Machine::Open(dir(), vh::MachineAccess::ReadOnly);
  auto entries = vh::MultiStringEntries(
      machine->registry().FindKey(vh::Utf8ToUtf16(kSessionManager))->FindValue(u"BootExecute")->data);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(*entries, std::vector<std::u16string>{u"autocheck autochk *"});
}

}  // namespace
