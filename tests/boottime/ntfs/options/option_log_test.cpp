// The log file name (LOG=) and the log level (LEV=).
#include "options_fixture.h"
#include "text/utf.h"

namespace {

using vhtest::options::OptionsTest;

// Holds the words to parse, the log file name expected in run_.cLogFile, and whether the LOG= word
// counts as understood.
struct LogCase {
  std::vector<std::string> words;
  const char* name;
  bool recognised;
};

class LogFileName : public OptionsTest, public testing::WithParamInterface<LogCase> {};

// In every case bLogFile is set and the options echo stays empty, even when the name is refused. A
// refused name prints its message to stdout instead.
TEST_P(LogFileName, IsTakenOrMadeFromTheVolumeLetter) {
  const LogCase& c = GetParam();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(Parse(c.words));
  std::string screen = testing::internal::GetCapturedStdout();
  EXPECT_EQ(vh::Utf16ToUtf8(run_.cLogFile), c.name);
  EXPECT_TRUE(bLogFile);
  EXPECT_EQ(run_.iRecognized, c.recognised ? argc_ : argc_ - 1);
  EXPECT_EQ(screen, c.recognised ? "" : "Incorrect format for summary/log file name (probably volume missing)\n");
  EXPECT_EQ(Echo(), "");
  EXPECT_TRUE(bDbgMsg);
}

// An empty LOG= builds the name from the volume letter. After "C:" it gives "a:\defragC.log".
// Before any volume word there is no letter yet, so the name is "a:\defrag.log". A given name is
// upper-cased. A name with no drive, or with a digit as the drive, is stored as given, but its
// word is not counted.
INSTANTIATE_TEST_SUITE_P(Options, LogFileName,
                         testing::Values(LogCase{{"C:", "LOG="}, "a:\\defragC.log", true},
                                         LogCase{{"c:", "log="}, "a:\\defragC.log", true},
                                         LogCase{{"LOG=", "C:"}, "a:\\defrag.log", true},
                                         LogCase{{"C:", "LOG=d:\\Run.log"}, "D:\\RUN.LOG", true},
                                         LogCase{{"C:", "LOG=RUN.LOG"}, "RUN.LOG", false},
                                         LogCase{{"C:", "LOG=1:\\RUN.LOG"}, "1:\\RUN.LOG", false}));

// Holds one LEV= word, the lLogLevel it leaves, the echo line it adds, and whether the word
// counts.
struct LevelCase {
  const char* word;
  LONG level;
  const char* echo;
  bool recognised;
};

class LogLevel : public OptionsTest, public testing::WithParamInterface<LevelCase> {};

// Only one digit from 0 to 9 is counted. "LEV=77" and an empty value leave the level at 0 with no
// echo. The values for "a" and "/" match the upper-cased character's code minus that of '0': 'A'
// (65) - '0' (48) = 17, and '/' (47) - 48 = -1. These levels are stored and echoed, but their
// words are not counted.
TEST_P(LogLevel, AcceptsOneDigit) {
  const LevelCase& c = GetParam();
  ASSERT_TRUE(Parse({"C:", c.word}));
  EXPECT_EQ(lLogLevel, c.level);
  EXPECT_EQ(Echo(), c.echo);
  EXPECT_EQ(run_.iRecognized, c.recognised ? argc_ : argc_ - 1);
  // bScreenLog is TRUE exactly in the cases that echo a level line.
  EXPECT_EQ(bScreenLog, c.echo[0] != 0 ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(Options, LogLevel,
                         testing::Values(LevelCase{"LEV=7", 7, "Log Level Set To 7\n", true},
                                         LevelCase{"LEV=0", 0, "Log Level Set To 0\n", true},
                                         LevelCase{"LEV=9", 9, "Log Level Set To 9\n", true},
                                         LevelCase{"LEV=77", 0, "", false}, LevelCase{"LEV=", 0, "", false},
                                         LevelCase{"LEV=a", 17, "Log Level Set To 17\n", false},
                                         LevelCase{"LEV=/", -1, "Log Level Set To -1\n", false}));

}  // namespace
