// The two lists the operator can pass: exclusion patterns (EX=) and file
// record numbers (FILEX=), with their limits and bad items.
#include "options_fixture.h"
#include "text/utf.h"

namespace {

using vhtest::options::OptionsTest;

// Builds a comma-separated list of count copies of item. For example, Join(3, "X") gives "X,X,X",
// and a count of 0 gives an empty string.
std::string Join(int count, const std::string& item) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i > 0 ? "," : "") + item;
  return list;
}

class ExclusionList : public OptionsTest {
 protected:
  // Reads the lExcludes stored patterns from pExcludes in stored order and converts each from
  // UTF-16 to UTF-8.
  std::vector<std::string> Patterns() const {
    std::vector<std::string> patterns;
    for (LONG i = 0; i < lExcludes; ++i) patterns.push_back(vh::Utf16ToUtf8(pExcludes[i]));
    return patterns;
  }
};

TEST_F(ExclusionList, ItemsBecomePatternsInOrder) {
  // The two EX= words add to one list in order. Each item is upper-cased, so "*.tmp" becomes
  // "*.TMP". The empty item between the commas of "A,,B" is stored as an empty pattern. Each EX=
  // word adds one "Assimilating" echo line.
  ASSERT_TRUE(Parse({"C:", "EX=*.tmp,C:\\KEEP\\*", "EX=A,,B"}));
  EXPECT_EQ(Patterns(), (std::vector<std::string>{"*.TMP", "C:\\KEEP\\*", "A", "", "B"}));
  EXPECT_TRUE(bExcludes);
  EXPECT_EQ(Echo(), "Assimilating exclusion list...\nAssimilating exclusion list...\n");
  EXPECT_EQ(run_.iRecognized, argc_);
}

TEST_F(ExclusionList, EmptyValueStoresNothingAndIsRecognised) {
  // An empty value stores no pattern, but it still sets bExcludes and the word still counts as
  // understood.
  ASSERT_TRUE(Parse({"C:", "EX="}));
  EXPECT_EQ(lExcludes, 0);
  EXPECT_TRUE(bExcludes);
  EXPECT_EQ(run_.iRecognized, argc_);
}

TEST_F(ExclusionList, PatternOfEightySixCharactersFitsOneLongerIsRefused) {
  const std::string fits(86, 'P');
  // A pattern of 86 characters is stored. One of 87 characters ("fits" plus "Q") is refused. "B",
  // which comes before it in the same word, stays stored. The refused word echoes the error line
  // and is left out of the count, so iRecognized ends at argc_ - 1.
  ASSERT_TRUE(Parse({"C:", "EX=A," + fits, "EX=B," + fits + "Q"}));
  EXPECT_EQ(Patterns(), (std::vector<std::string>{"A", fits, "B"}));
  EXPECT_EQ(Echo(),
            "Assimilating exclusion list...\nAssimilating exclusion list...\nError in exclusion list (EX option)...\n");
  EXPECT_EQ(run_.iRecognized, argc_ - 1);
}

TEST_F(ExclusionList, NineteenPatternsAreKept) {
  // Ten items plus nine items gives 19 patterns, one below the limit the next test reaches.
  ASSERT_TRUE(Parse({"C:", "EX=" + Join(10, "X"), "EX=" + Join(9, "Y")}));
  EXPECT_EQ(lExcludes, 19);
  EXPECT_EQ(run_.iRecognized, argc_);
}

TEST_F(ExclusionList, TwentiethPatternEndsTheProgramWithAReport) {
  // The log is opened first so the error line can be found in it. Stdout is captured because the
  // "too many" report goes to the screen, not to the echo.
  OpenLog();
  testing::internal::CaptureStdout();
  // The 20th pattern is stored, and then Parse returns FALSE. NOMOVE is never read, so bMoveFiles
  // keeps its default TRUE.
  EXPECT_FALSE(Parse({"C:", "EX=" + Join(10, "X"), "EX=" + Join(10, "Y"), "NOMOVE"}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many exclusion patterns (EX option)...\n");
  EXPECT_EQ(lExcludes, 20);
  EXPECT_TRUE(bMoveFiles);  // nothing after the list was read
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
}

class FileList : public OptionsTest {
 protected:
  // Copies the glFileListX stored record numbers in order.
  std::vector<LONGLONG> Numbers() const { return {glFileList, glFileList + glFileListX}; }
};

TEST_F(FileList, NumbersAreStoredInOrder) {
  // 2147483647 is the largest number accepted. The BadFileList cases show that 2147483648 is
  // refused.
  ASSERT_TRUE(Parse({"C:", "FILEX=5,17", "FILEX=2147483647"}));
  EXPECT_EQ(Numbers(), (std::vector<LONGLONG>{5, 17, 2147483647}));
  EXPECT_EQ(Echo(), "Assimilating target FRS list...\nAssimilating target FRS list...\n");
  EXPECT_EQ(run_.iRecognized, argc_);
}

// A bad FILEX= word, paired with the numbers that must still be stored after it.
struct BadList {
  const char* word;
  std::vector<LONGLONG> kept;
};

class BadFileList : public OptionsTest, public testing::WithParamInterface<BadList> {};

// Each case has one bad item: a letter in "1A", a sign in "-3", an empty item, a leading space, or
// a value above 2147483647. The items before the bad one stay stored, and the word is not counted.
TEST_P(BadFileList, KeepsTheItemsBeforeTheBadOneAndIsNotRecognised) {
  ASSERT_TRUE(Parse({"C:", GetParam().word}));
  EXPECT_EQ(std::vector<LONGLONG>(glFileList, glFileList + glFileListX), GetParam().kept);
  EXPECT_EQ(Echo(), "Assimilating target FRS list...\nError in FRS list (FILEX option)...\n");
  EXPECT_EQ(run_.iRecognized, argc_ - 1);
}

INSTANTIATE_TEST_SUITE_P(Options, BadFileList,
                         testing::Values(BadList{"FILEX=5,1A", {5}}, BadList{"FILEX=-3", {}},
                                         BadList{"FILEX=5,,6", {5}}, BadList{"FILEX=8, 9", {8}},
                                         BadList{"FILEX=2147483648", {}}));

TEST_F(FileList, EmptyValueStoresNothingAndIsRecognised) {
  ASSERT_TRUE(Parse({"C:", "FILEX="}));
  EXPECT_EQ(glFileListX, 0);
  EXPECT_EQ(run_.iRecognized, argc_);
}

// Four words of 16 numbers each give 64 numbers. The 64th, the value 4 from the last word, is
// stored as glFileList[63] before the program stops, so 63 is the most a run can keep.
TEST_F(FileList, SixtyFourthNumberEndsTheProgramWithAReport) {
  OpenLog();
  testing::internal::CaptureStdout();
  std::vector<std::string> words{"C:"};
  for (int i = 0; i < 4; ++i) words.push_back("FILEX=" + Join(16, std::to_string(i + 1)));
  EXPECT_FALSE(Parse(words));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many file record numbers (FILEX option)...\n");
  EXPECT_EQ(glFileListX, 64);
  EXPECT_EQ(glFileList[63], 4);
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
}

// Three words of 16 numbers plus one word of 15 give exactly 63 numbers, and every word counts.
TEST_F(FileList, SixtyThreeNumbersAreKept) {
  std::vector<std::string> words{"C:"};
  for (int i = 0; i < 3; ++i) words.push_back("FILEX=" + Join(16, "9"));
  words.push_back("FILEX=" + Join(15, "9"));
  ASSERT_TRUE(Parse(words));
  EXPECT_EQ(glFileListX, 63);
  EXPECT_EQ(run_.iRecognized, argc_);
}

}  // namespace
