// The option words: what each sets, the line it adds to the options echo,
// the conflicts between words of one choice, and the count of understood
// arguments that decides whether the run is refused.
#include <functional>
#include <ostream>

#include "options_fixture.h"
#include "text/utf.h"

namespace {

using vhtest::options::OptionsTest;

// The options a word can change, as one comparable value.
struct Options {
  LONG page, dirs, file, mft, filesPending, dirsPending;
  BOOL moveFiles, moveAttrs, dfrgBoot, kybd, startPause, endPause, last50, skipFreeCheck, showEH, who, ntfs3;
  LONGLONG pageFileFrn, pageFileZone;
  // The defaulted comparison lets EXPECT_EQ check every option at once. The stream operator below
  // prints both sides when they differ.
  bool operator==(const Options&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Options& o) {
  return out << "page " << o.page << " dirs " << o.dirs << " file " << o.file << " mft " << o.mft << " pending "
             << o.filesPending << "/" << o.dirsPending << " move " << o.moveFiles << o.moveAttrs << " flags "
             << o.dfrgBoot << o.kybd << o.startPause << o.endPause << o.last50 << o.skipFreeCheck << o.showEH << o.who
             << o.ntfs3 << " frn " << o.pageFileFrn << " zone " << o.pageFileZone;
}

// The values are listed in the struct's field order, because aggregate initialisation assigns them
// by position.
Options Current() {
  return {lPageOpt,   lDirsOpt,   lFileOpt,    lMFTOpt,   lFilesPending,  lDirsPending,  bMoveFiles,
          bMoveAttrs, bDfrgBoot,  bKybd,       bStartPause, bEndPause,    bLast50,       bSkipFreeCheck,
          bShowEH,    bWho,       bAcceptNtfs3, llPageFileFRN, llPageFileZone};
}

// The four choice fields and the paging-file FRN and zone start at -1 before any word sets them.
// Moving files, moving attributes and keyboard input start at TRUE, and the other flags start at
// FALSE.
const Options kDefaults = {-1, -1, -1, -1, 0, 0, TRUE, TRUE, FALSE, TRUE, FALSE,
                           FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, -1, -1};

// Holds the words to parse, the exact echo they produce, and an edit that turns kDefaults into the
// expected options.
struct WordCase {
  std::vector<std::string> words;
  const char* echo;
  std::function<void(Options&)> change;
};

class OptionWords : public OptionsTest, public testing::WithParamInterface<WordCase> {};

// Each case starts from kDefaults, applies its change, and then compares the whole set. So a word
// that touches an option outside its case fails the test. Every word must also count, and bDbgMsg
// must be TRUE after parsing.
TEST_P(OptionWords, SetTheirOptionsAndEchoTheirLines) {
  const WordCase& c = GetParam();
  ASSERT_TRUE(Parse(c.words));
  Options expected = kDefaults;
  c.change(expected);
  EXPECT_EQ(Current(), expected);
  EXPECT_EQ(Echo(), c.echo);
  EXPECT_EQ(run_.iRecognized, argc_);
  EXPECT_TRUE(bDbgMsg);
}

// These cases show some rules. MOVEALL, MOVEATTR and MOVEFILE after NOMOVE turn moving back on for
// both parts, attributes only, or files only. STARTPAUSE echoes the same line as ENDPAUSE but sets
// only startPause. Both USEMFTZ words echo a line but change none of the compared options.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionWords,
    testing::Values(
        WordCase{{"NOMOVE"}, "Nomove set...\n", [](Options& o) { o.moveFiles = o.moveAttrs = FALSE; }},
        WordCase{{"NOMOVE", "MOVEALL"}, "Nomove set...\nMoveAll (Files&Attrs) set...\n", [](Options&) {}},
        WordCase{{"NOMOVE", "MOVEATTR"}, "Nomove set...\nMoveAttr set...\n", [](Options& o) { o.moveFiles = FALSE; }},
        WordCase{{"NOMOVE", "MOVEFILE"}, "Nomove set...\nMoveFile set...\n", [](Options& o) { o.moveAttrs = FALSE; }},
        WordCase{{"DFRGBOOT"}, "DfrgBoot set...\n", [](Options& o) { o.dfrgBoot = TRUE; }},
        WordCase{{"WHO"}, "Who set...\n", [](Options& o) { o.who = TRUE; }},
        WordCase{{"SHOWEH"}, "ShowEH set...\n", [](Options& o) { o.showEH = TRUE; }},
        WordCase{{"DIRS=MFTZ"},
                 "Directories -> MFT area...\n",
                 [](Options& o) {
                   // MFTZ stores 3. Every DIRS= choice except NONE also sets dirsPending to 1.
                   o.dirs = 3;
                   o.dirsPending = 1;
                 }},
        WordCase{{"DIRS=NONE"}, "Directory consolidation skipped...\n", [](Options& o) { o.dirs = 0; }},
        WordCase{{"DIRS=FREE"},
                 "Directories -> Contiguous Freespace...\n",
                 [](Options& o) {
                   o.dirs = 1;
                   o.dirsPending = 1;
                 }},
        WordCase{{"DIRS=MFTM"},
                 "Directories -> MFT Mirror end...\n",
                 [](Options& o) {
                   o.dirs = 4;
                   o.dirsPending = 1;
                 }},
        WordCase{{"DIRS=ZERO"},
                 "Directories -> Toward LCN Zero...\n",
                 [](Options& o) {
                   o.dirs = 2;
                   o.dirsPending = 1;
                 }},
        WordCase{{"ENDPAUSE"}, "Pausing at end...\n", [](Options& o) { o.endPause = TRUE; }},
        WordCase{{"STARTPAUSE"}, "Pausing at end...\n", [](Options& o) { o.startPause = TRUE; }},
        WordCase{{"FILES=FULL"},
                 "Doing Full File Zudozezentation...\n",
                 [](Options& o) {
                   // FULL and LIST set filesPending, but NONE does not.
                   o.file = 1;
                   o.filesPending = 1;
                 }},
        WordCase{{"FILES=NONE"}, "Not doing full volume zudozezentation...\n", [](Options& o) { o.file = 0; }},
        WordCase{{"FILES=LIST"},
                 "Doing specified file zudozezentation...\n",
                 [](Options& o) {
                   o.file = 2;
                   o.filesPending = 1;
                 }},
        WordCase{{"PAGE=KEEP"}, "Keeping paging file...\n", [](Options& o) { o.page = 0; }},
        WordCase{{"PAGE=ZERO"}, "Forcing Paging File Rebuild...\n", [](Options& o) { o.page = 1; }},
        WordCase{{"PAGE=MIN"}, "Minimizing Paging File Fragments...\n", [](Options& o) { o.page = 2; }},
        WordCase{{"PAGE=PLACE"}, "Zudozezenting/Placing Paging File ...\n", [](Options& o) { o.page = 3; }},
        WordCase{{"PAGE=PLACEF"},
                 "Zudozezenting/Placing Paging File ...\n",
                 [](Options& o) {
                   // PLACEF stores the same page value as PLACE and also sets skipFreeCheck.
                   o.page = 3;
                   o.skipFreeCheck = TRUE;
                 }},
        WordCase{{"MFT=MIN"}, "Minimizing MFT Fragments...\n", [](Options& o) { o.mft = 1; }},
        WordCase{{"MFT=NONE"}, "Leaving MFT alone...\n", [](Options& o) { o.mft = 0; }},
        WordCase{{"LAST50"}, "Gathering Last50 data...\n", [](Options& o) { o.last50 = TRUE; }},
        WordCase{{"PFFRN=1234"}, "Paging File FRN passed in as 1234...\n", [](Options& o) { o.pageFileFrn = 1234; }},
        WordCase{{"PFZONE=-5"}, "Paging File Zone passed in as -5...\n", [](Options& o) { o.pageFileZone = -5; }},
        WordCase{{"KYBD=NO"}, "Keyboard input ignored...\n", [](Options& o) { o.kybd = FALSE; }},
        WordCase{{"USEMFTZ=NO"}, "MFTZone will not be used as workspace...\n", [](Options&) {}},
        WordCase{{"USEMFTZ=YES"}, "Any excess MFTZone will be used as workspace...\n", [](Options&) {}},
        WordCase{{"NTFS3=YES"}, "NTFS 3.x volumes accepted...\n", [](Options& o) { o.ntfs3 = TRUE; }},
        WordCase{{"c:", "dirs=zero", "page=placef"},
                 "Directories -> Toward LCN Zero...\nZudozezenting/Placing Paging File ...\n",
                 [](Options& o) {
                   // Lower-case words are matched the same way as upper-case ones, and a volume
                   // word adds no echo line.
                   o.dirs = 2;
                   o.dirsPending = 1;
                   o.page = 3;
                   o.skipFreeCheck = TRUE;
                 }}));

// Holds two words of one choice, the echo they produce, and the options the first word leaves.
struct ConflictCase {
  std::vector<std::string> words;
  const char* echo;
  std::function<void(Options&)> change;  // what the first word set
};

class Conflicts : public OptionsTest, public testing::WithParamInterface<ConflictCase> {};

// With two words, argc_ is 3. The program name and the first word add 2, and the second word takes
// 1 away, so the count ends at 1, which is argc_ - 2.
TEST_P(Conflicts, KeepTheFirstChoiceEchoTheConflictAndRefuseTheRun) {
  const ConflictCase& c = GetParam();
  ASSERT_TRUE(Parse(c.words));
  Options expected = kDefaults;
  c.change(expected);
  EXPECT_EQ(Current(), expected);
  EXPECT_EQ(Echo(), c.echo);
  // The second word takes one away from the count instead of adding one.
  EXPECT_EQ(run_.iRecognized, argc_ - 2);
}

// Repeating the same choice ("DIRS=NONE" twice) is also a conflict. For PFFRN and PFZONE, the
// second value is echoed before the conflict line, but the stored value stays the first one.
INSTANTIATE_TEST_SUITE_P(
    Options, Conflicts,
    testing::Values(ConflictCase{{"DIRS=FREE", "DIRS=ZERO"},
                                 "Directories -> Contiguous Freespace...\nDirectory options conflict...\n",
                                 [](Options& o) {
                                   o.dirs = 1;
                                   o.dirsPending = 1;
                                 }},
                    ConflictCase{{"DIRS=NONE", "DIRS=NONE"},
                                 "Directory consolidation skipped...\nDirectory options conflict...\n",
                                 [](Options& o) { o.dirs = 0; }},
                    ConflictCase{{"FILES=FULL", "FILES=LIST"},
                                 "Doing Full File Zudozezentation...\nFile options conflict...\n",
                                 [](Options& o) {
                                   o.file = 1;
                                   o.filesPending = 1;
                                 }},
                    ConflictCase{{"PAGE=KEEP", "PAGE=PLACEF"},
                                 "Keeping paging file...\nPaging file options conflict...\n",
                                 [](Options& o) { o.page = 0; }},
                    ConflictCase{{"MFT=MIN", "MFT=NONE"},
                                 "Minimizing MFT Fragments...\nMFT file options conflict...\n",
                                 [](Options& o) { o.mft = 1; }},
                    ConflictCase{{"PFFRN=12", "PFFRN=13"},
                                 "Paging File FRN passed in as 12...\nPaging File FRN passed in as 13...\n"
                                 "Paging File FRN options conflict...\n",
                                 [](Options& o) { o.pageFileFrn = 12; }},
                    ConflictCase{{"PFZONE=7", "PFZONE=8"},
                                 "Paging File Zone passed in as 7...\nPaging File Zone passed in as 8...\n"
                                 "Paging File Zone options conflict...\n",
                                 [](Options& o) { o.pageFileZone = 7; }}));

// Holds the words to parse and how many arguments the count falls short by.
struct CountCase {
  std::vector<std::string> words;
  int unrecognised;  // how far the count falls short of the argument count
};

class RecognisedCount : public OptionsTest, public testing::WithParamInterface<CountCase> {};

TEST_P(RecognisedCount, FallsShortByTheArgumentsNotUnderstood) {
  ASSERT_TRUE(Parse(GetParam().words));
  EXPECT_EQ(run_.iRecognized, argc_ - GetParam().unrecognised);
}

// An empty word list gives a shortfall of 0, so the program name itself is counted. A volume word
// must be one letter and a colon, so "C", "CC:", "1:" and ":" each miss. For DIRS=FREE twice plus
// FOO, argc_ is 5. The count is 1 + 1 + 1 - 1 + 0 = 2, which is 3 short. A 100-character word and
// an EX= item of 97 characters are not counted.
INSTANTIATE_TEST_SUITE_P(
    Options, RecognisedCount,
    testing::Values(CountCase{{}, 0}, CountCase{{"C:", "NOMOVE", "WHO"}, 0}, CountCase{{"c:", "nomove", "Page=Min"}, 0},
                    CountCase{{"C:", "FOO"}, 1}, CountCase{{"C:", "NOMOVES"}, 1}, CountCase{{"C:", "DIRS="}, 1},
                    CountCase{{"C:", "PAGE=PLACEFF"}, 1}, CountCase{{"C", "CC:", "1:", ":"}, 4},
                    CountCase{{"C:", "DIRS=FREE", "DIRS=FREE", "FOO"}, 3},
                    CountCase{{"C:", std::string(100, 'W')}, 1}, CountCase{{"C:", "EX=" + std::string(97, 'A')}, 1}));

// Each volume word replaces the previous one, and the stored volume is upper-cased.
TEST_F(OptionsTest, VolumeWordIsUpperCasedAndTheLastOneCounts) {
  ASSERT_TRUE(Parse({"c:", "NOMOVE", "d:"}));
  EXPECT_EQ(vh::Utf16ToUtf8(run_.cVolumeID), "D:");
  EXPECT_EQ(run_.iRecognized, argc_);
  EXPECT_EQ(Echo(), "Nomove set...\n");
}

// A "Who set...\n" line is 11 characters. Lines are added only while they fit within 1024
// characters: 1024 / 11 = 93 lines, which is 1023 characters. The remaining WHO words still count,
// even though their lines are dropped.
TEST_F(OptionsTest, EchoTakesLinesOnlyWhileTheyFit) {
  std::vector<std::string> words(120, "WHO");
  ASSERT_TRUE(Parse(words));
  const std::string line = "Who set...\n";
  std::string echo = Echo();
  EXPECT_EQ(echo.size(), (1024 / line.size()) * line.size());
  EXPECT_EQ(echo.substr(echo.size() - line.size()), line);
  EXPECT_EQ(run_.iRecognized, argc_);
}

}  // namespace
