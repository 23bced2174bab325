// The FAT program's option words: what each sets and echoes, the conflicts,
// the defaults that follow, the log file's default name; the exclusions that
// keep a file in place; the operating-system test and the removal of the
// program's BootExecute entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime_fixture.h"
#include "text/utf.h"
// After the fixtures: the standard headers come before the runtime's string routines.
#include "FatRunOptions.h"

namespace {

// Each test runs the program's option parser on a runtime set up as Nt5, unless a derived fixture
// passes another config. The program's global options are reset to their defaults both when the
// fixture is built and when it is torn down, so no test sees another test's words.
class FatOptions : public vhtest::RuntimeTest {
 protected:
  explicit FatOptions(vh::MachineConfig config = Nt5()) : RuntimeTest(config) {
    SetRunOptionDefaults();
    hOptions = nullptr;
    ptOptions = nullptr;
    // ptOptions is the buffer the parser echoes its lines into; Echo() reads it back. EXPECT
    // rather than ASSERT, because a constructor cannot return early.
    EXPECT_TRUE(AllocateMemory(2050, &hOptions, &ptOptions));
  }
  // Nulling both globals leaves no buffer behind for the next fixture's AllocateMemory to find.
  ~FatOptions() override {
    SetRunOptionDefaults();
    hOptions = nullptr;
    ptOptions = nullptr;
  }

  static vh::MachineConfig Nt5() {
    vh::MachineConfig config;
    config.os = vh::OsFlavour::Nt5;
    return config;
  }

  // The words are taken by value because argv points into this copy, which lives only for the
  // call. "EarlyFat" goes in as argv[0], so argc_ counts it: {"C:", "LEV=5"} gives argc_ 3. run_
  // is cleared so an earlier parse's recognised count cannot carry over.
  BOOL Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "EarlyFat");
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    argc_ = static_cast<int>(words.size());
    run_ = RunArguments{};
    return ParseRunOptions(argc_, argv.data(), run_);
  }
  // iRecognized is compared with argc_, which includes the program name. Any word the parser did
  // not count, such as a conflicting second option or an out-of-range level, makes this false.
  bool AllRecognised() const { return run_.iRecognized == argc_; }
  std::string Echo() const { return vh::Utf16ToUtf8(ptOptions); }

  RunArguments run_{};
  int argc_ = 0;
};

TEST_F(FatOptions, WordsSetTheirOptionAndEchoTheirLine) {
  struct Case {
    std::vector<std::string> words;
    bool recognised;
    std::string echo;
  };
  // A conflicting pair echoes the first word's line and then a conflict line, and leaves a word
  // unrecognised. Unknown words and LEV=10 echo nothing.
  const Case cases[] = {
      {{"c:", "nomove"}, true, "Nomove set...\n"},
      {{"C:", "VERBOSE", "WHO"}, true, "Verbose mode set...\nWho set...\n"},
      {{"C:", "DIRS=MFTZ"}, true, "Folders -> front of volume...\n"},
      {{"C:", "DIRS=MFTM"}, true, "Folders -> Middle of volume...\n"},
      {{"C:", "DIRS=FREE", "DIRS=ZERO"}, false, "Folders -> Contiguous Freespace...\nFolder options conflict...\n"},
      {{"C:", "FILES=FULL", "FILES=NONE"}, false, "Doing Full File Zudozezentation...\nFile options conflict...\n"},
      {{"C:", "PAGE=PLACEF", "PAGE=KEEP"},
       false,
       "Zudozezenting/Placing Paging File ...\nPaging file options conflict...\n"},
      {{"C:", "PFZONE=120", "PFZONE=7"},
       false,
       "Paging File Zone passed in as 120...\nPaging File Zone options conflict...\n"},
      {{"C:", "LEV=5"}, true, "Log Level Set To 5\n"},
      {{"C:", "LEV=10"}, false, ""},
      {{"C:", "MOVEALL"}, false, ""},
      {{"C:", "NTFS3=YES"}, false, ""},
      {{"C:", "EX=*.TMP,*:\\KEEP\\*"}, true, "Assimilating exclusion list...\n"},
      {{"C:", "EX="}, true, "Assimilating exclusion list...\n"},
  };
  for (const Case& c : cases) {
    // Defaults are restored and the echo buffer is emptied before each case, so each case's echo
    // stands alone.
    SetRunOptionDefaults();
    ptOptions[0] = 0;
    // Parse returns TRUE even for conflicts; a refusal shows only in the recognised count and the
    // echo.
    ASSERT_TRUE(Parse(c.words));
    EXPECT_EQ(AllRecognised(), c.recognised) << c.words.back();
    EXPECT_EQ(Echo(), c.echo) << c.words.back();
  }
  // The last case left bVerbose off, so the check that follows shows that FILES=FULL turns it on.
  EXPECT_TRUE(bVerbose == FALSE);
  ASSERT_TRUE(Parse({"C:", "FILES=FULL"}));
  EXPECT_TRUE(bVerbose) << "a full run is a verbose one";
}

TEST_F(FatOptions, DefaultsFollowThePagingFileOption) {
  struct Case {
    std::vector<std::string> words;
    LONG page, dirs, file, filesPending, dirsPending;
  };
  const Case cases[] = {
      {{"C:"}, 0, 1, 0, 0, 0},
      {{"C:", "PAGE=MIN"}, 2, 3, 1, 4, 4},
      {{"C:", "PAGE=PLACE", "DIRS=ZERO"}, 3, 2, 1, 4, 5},
      {{"C:", "PAGE=ZERO"}, 1, 1, 0, 0, 0},
      {{"C:", "FILES=FULL", "DIRS=NONE"}, 0, 0, 1, 1, 0},
  };
  // An explicit option keeps its value while the paging option fills in the rest. PAGE=PLACE with
  // DIRS=ZERO keeps dirs at 2, while plain PAGE=MIN gives 3.
  for (const Case& c : cases) {
    SetRunOptionDefaults();
    ASSERT_TRUE(Parse(c.words));
    // Completion runs on the parsed run_, so the defaults see which options the words set.
    CompleteRunOptions(run_);
    EXPECT_EQ(lPageOpt, c.page) << c.words.back();
    EXPECT_EQ(lDirsOpt, c.dirs) << c.words.back();
    EXPECT_EQ(lFileOpt, c.file) << c.words.back();
    EXPECT_EQ(lFilesPending, c.filesPending) << c.words.back();
    EXPECT_EQ(lDirsPending, c.dirsPending) << c.words.back();
  }
}

// A bare LOG= names the log on a: after the volume letter, and a given path comes back in upper
// case. The level is 1 after completion unless LEV= sets it.
TEST_F(FatOptions, TheLogIsNamedAfterTheVolumeUnlessGivenAName) {
  ASSERT_TRUE(Parse({"C:", "LOG="}));
  EXPECT_TRUE(AllRecognised());
  EXPECT_EQ(vh::Utf16ToUtf8(run_.cLogFile), "a:\\rodezoC.log");
  CompleteRunOptions(run_);
  EXPECT_EQ(lLogLevel, 1);
  SetRunOptionDefaults();
  ASSERT_TRUE(Parse({"D:", "LOG=b:\\run.log", "LEV=3"}));
  EXPECT_EQ(vh::Utf16ToUtf8(run_.cLogFile), "B:\\RUN.LOG");
  CompleteRunOptions(run_);
  EXPECT_EQ(lLogLevel, 3);
  SetRunOptionDefaults();
  ASSERT_TRUE(Parse({"C:", "LOG=run.log"}));
  EXPECT_FALSE(AllRecognised()) << "a log path without a drive";
}

TEST_F(FatOptions, TheTwentiethExclusionPatternEndsTheProgram) {
  std::string list = "EX=";
  for (int i = 0; i < 20; ++i) list += (i > 0 ? "," : "") + std::string("P") + std::to_string(i);
  // Twenty patterns make Parse itself return FALSE, not merely leave a word unrecognised.
  EXPECT_FALSE(Parse({"C:", list}));
}

TEST_F(FatOptions, BootFilesAndTheOperatorsPatternsStayInPlace) {
  struct Case {
    const char16_t* path;
    BOOL dfrgBoot;
    BOOL legal;
  };
  const Case cases[] = {
      {u"C:\\BOOTSECT.DOS", FALSE, FALSE},   {u"C:\\boot.ini", FALSE, TRUE},
      {u"C:\\boot.ini", TRUE, FALSE},        {u"C:\\WINNT\\system32\\ntoskrnl.exe", TRUE, FALSE},
      {u"C:\\ntldr", FALSE, TRUE},           {u"C:\\safeboot.fs", FALSE, FALSE},
      {u"C:\\Data\\keep.tmp", FALSE, FALSE}, {u"C:\\Data\\move.dat", TRUE, TRUE},
  };
  // The pattern is parsed once; LegalToMove then reads the name from VolData.cFileName and the
  // global bDfrgBoot for each case. keep.tmp is expected to stay under *.TMP, and boot.ini may
  // move only while bDfrgBoot is FALSE.
  ASSERT_TRUE(Parse({"C:", "EX=*.TMP"}));
  for (const Case& c : cases) {
    bDfrgBoot = c.dfrgBoot;
    wcscpy(VolData.cFileName, c.path);
    EXPECT_EQ(LegalToMove(), c.legal) << vh::Utf16ToUtf8(c.path) << " DFRGBOOT " << c.dfrgBoot;
  }
}

TEST_F(FatOptions, TheProgramRemovesOnlyItsOwnEntry) {
  constexpr const char16_t* kSessionManager = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  // The hive changes as another program would change it, between runs.
  vhtest::TempMachine::Detach();
  {
    auto machine = vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadWrite);
    machine->registry()
        .FindKey(kSessionManager)
        ->SetValue(u"BootExecute", REG_MULTI_SZ,
                   vh::MultiStringData({u"autocheck autochk *", u"EarlyFat C: LOG=", u"EarlyNtfs D:", u"earlyfat E:"}));
    machine->SaveRegistry();
  }
  vhtest::ResetRuntimeState();
  machine_.Attach();
  EXPECT_TRUE(OkOnThisOS());
  // Both "EarlyFat C: LOG=" and "earlyfat E:" must go, while autocheck and EarlyNtfs stay.
  ASSERT_TRUE(DeregisterEarlyFat());
  // The runtime is detached again before the hive is opened read-only, so the read sees the value
  // as the runtime left it.
  vhtest::TempMachine::Detach();
  auto machine = vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadOnly);
  const vh::RegValue* value = machine->registry().FindKey(kSessionManager)->FindValue(u"BootExecute");
  ASSERT_NE(value, nullptr);
  // value_or turns a value that does not parse as a multi-string into an empty list, so the
  // comparison fails instead of dereferencing nothing.
  EXPECT_EQ(vh::MultiStringEntries(value->data).value_or(std::vector<std::u16string>{}),
            (std::vector<std::u16string>{u"autocheck autochk *", u"EarlyNtfs D:"}));
}

class OlderSystemOptions : public FatOptions {
 protected:
  // A default MachineConfig replaces Nt5; on it, OkOnThisOS must answer FALSE.
  OlderSystemOptions() : FatOptions(vh::MachineConfig{}) {}
};

TEST_F(OlderSystemOptions, WithoutMountedDevicesTheSystemIsNotOneForThisProgram) { EXPECT_FALSE(OkOnThisOS()); }

}  // namespace
