// The options implied by others and the defaults of those not given, set
// once every argument is read.
#include "options_fixture.h"

namespace {

using vhtest::options::OptionsTest;

// Command-line words and the values each global must hold once completion has run; mft stays -1
// when no MFT word is given.
struct Completion {
  std::vector<std::string> words;
  LONG page, dirs, file, mft, filesPending, dirsPending, level;
};

class CompletedOptions : public OptionsTest, public testing::WithParamInterface<Completion> {};

TEST_P(CompletedOptions, FollowFromTheWordsGiven) {
  const Completion& c = GetParam();
  ASSERT_TRUE(Parse(c.words));
  // Every word must be recognized, so no case can pass with a word ignored.
  ASSERT_EQ(run_.iRecognized, argc_);
  CompleteRunOptions(run_);
  EXPECT_EQ(lPageOpt, c.page);
  EXPECT_EQ(lDirsOpt, c.dirs);
  EXPECT_EQ(lFileOpt, c.file);
  EXPECT_EQ(lMFTOpt, c.mft);
  EXPECT_EQ(lFilesPending, c.filesPending);
  EXPECT_EQ(lDirsPending, c.dirsPending);
  EXPECT_EQ(lLogLevel, c.level);
}

// Per these rows DIRS defaults to 1 but to 4 with MFT=MIN, PAGE=PLACE or PAGE=MIN, and an explicit
// DIRS word wins; a LOG word raises a level of zero to 1, while a nonzero LEV is kept whether it
// comes before or after LOG.
INSTANTIATE_TEST_SUITE_P(
    Options, CompletedOptions,
    testing::Values(Completion{{"C:"}, 0, 1, 0, -1, 0, 0, 0},
                    Completion{{"C:", "MFT=NONE"}, 0, 1, 0, 0, 0, 0, 0},
                    Completion{{"C:", "MFT=MIN"}, 0, 4, 0, 1, 2, 2, 0},
                    Completion{{"C:", "MFT=MIN", "DIRS=ZERO"}, 0, 2, 0, 1, 2, 3, 0},
                    Completion{{"C:", "PAGE=PLACE"}, 3, 4, 0, -1, 4, 4, 0},
                    Completion{{"C:", "PAGE=MIN", "FILES=FULL"}, 2, 4, 1, -1, 5, 4, 0},
                    Completion{{"C:", "PAGE=MIN", "MFT=MIN", "DIRS=NONE"}, 2, 0, 0, 1, 6, 6, 0},
                    Completion{{"C:", "PAGE=ZERO"}, 1, 1, 0, -1, 0, 0, 0},
                    Completion{{"C:", "PAGE=KEEP", "FILES=LIST"}, 0, 1, 2, -1, 1, 0, 0},
                    Completion{{"C:", "LOG=A:\\RUN.LOG"}, 0, 1, 0, -1, 0, 0, 1},
                    Completion{{"C:", "LEV=0", "LOG="}, 0, 1, 0, -1, 0, 0, 1},
                    Completion{{"C:", "LOG=", "LEV=5"}, 0, 1, 0, -1, 0, 0, 5},
                    Completion{{"C:", "LEV=3"}, 0, 1, 0, -1, 0, 0, 3}));

TEST_F(OptionsTest, DefaultsBeforeTheCommandLine) {
  // Every global is first set away from its default, so each expectation shows that
  // SetRunOptionDefaults wrote the value rather than found it there.
  lPageOpt = lDirsOpt = lFileOpt = lMFTOpt = 5;
  bMoveFiles = bMoveAttrs = bKybd = FALSE;
  bWho = bLast50 = bAcceptNtfs3 = bExcludes = bLogFile = bScreenLog = bDbgMsg = TRUE;
  lExcludes = 3;
  glFileListX = 2;
  glFileList[0] = 9;
  llPageFileFRN = llPageFileZone = 4;
  lLogLevel = 6;
  SetRunOptionDefaults();
  EXPECT_EQ(lPageOpt, -1);
  EXPECT_EQ(lDirsOpt, -1);
  EXPECT_EQ(lFileOpt, -1);
  EXPECT_EQ(lMFTOpt, -1);
  EXPECT_TRUE(bMoveFiles && bMoveAttrs && bKybd);
  EXPECT_FALSE(bWho || bLast50 || bAcceptNtfs3 || bExcludes || bLogFile || bScreenLog || bDbgMsg);
  EXPECT_EQ(lExcludes, 0);
  EXPECT_EQ(glFileListX, 0);
  EXPECT_EQ(glFileList[0], 0);
  EXPECT_EQ(llPageFileFRN, -1);
  EXPECT_EQ(llPageFileZone, -1);
  EXPECT_EQ(lLogLevel, 0);
}

}  // namespace
