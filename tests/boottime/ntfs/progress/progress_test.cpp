// The progress line: how often it is shown and what percentage it reads,
// for the global progress and a stage's own, and the prefix of move lines.
#include <regex>
#include <vector>

#include "progress_fixture.h"

namespace vhtest::progress {
namespace {

// The percentages a screen capture shows, in order; the text must hold
// nothing but progress lines.
std::vector<int> Percentages(const std::string& screen) {
  // Matches a carriage return, "[", a space or digit, a digit and "%] ". So "\r[ 5%] " captures "
  // 5", which std::stoi reads as 5.
  static const std::regex kLine(R"(\r\[([ 0-9][0-9])%\] )");
  std::vector<int> shown;
  std::string rest;
  for (std::sregex_iterator it(screen.begin(), screen.end(), kLine), end; it != end; ++it) {
    shown.push_back(std::stoi(it->str(1)));
    // The prefix is whatever stood between the previous match and this one. Any such text makes
    // rest non-empty and fails the expectation below.
    rest += it->prefix().str();
  }
  EXPECT_EQ(rest, "") << "other text on the progress line";
  return shown;
}

class Progress : public ProgressTest {};

struct StepCase {
  LONGLONG llMax;
  LONGLONG llMinMax;
  LONGLONG llMaximum;
  LONGLONG llStep;
};

// In every case listed, the maximum is the larger of the two arguments. The step is at least 1,
// even when both arguments are 0.
TEST_F(Progress, TheDisplayStepIsATwentiethOfTheMaximumAndNeverZero) {
  const StepCase cases[] = {
      {0, 100, 100, 5},   {400, 100, 400, 21}, {19, 0, 19, 1},         {19, 20, 20, 1},        {399, 100, 399, 19},
      {420, 20, 420, 22}, {0, 0, 0, 1},        {5000, 100, 5000, 251}, {100, 5000, 5000, 251},
  };
  for (const StepCase& c : cases) {
    // The prefix and counters are dirtied first, so the checks below show that InitializeProgress
    // clears them.
    cProgress[0] = u'x';
    llProgressCurrent = llProgressPercentage = 7;
    EXPECT_TRUE(InitializeProgress(c.llMax, c.llMinMax));
    EXPECT_EQ(llProgressMaximum, c.llMaximum) << c.llMax << "/" << c.llMinMax;
    EXPECT_EQ(llProgressFivePercent, c.llStep) << c.llMax << "/" << c.llMinMax;
    EXPECT_EQ(llProgressCurrent, 0);
    EXPECT_EQ(llProgressPercentage, 0);
    EXPECT_EQ(Prefix(), "");
  }
}

TEST_F(Progress, EveryStepOfTheDisplayShowsThePercentageOnTheScreenOnly) {
  // The maximum is 100 with a step of 5. The 100 updates give the 19 lines from 5% to 95%, then a
  // 20th at 99% instead of 100%. Single digits are padded with a space.
  InitializeProgress(0, 100);
  StartScreen();
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(UpdateProgress());
  std::string expected;
  for (int p = 5; p < 100; p += 5) expected += (p < 10 ? "\r[ " : "\r[") + std::to_string(p) + "%] ";
  expected += "\r[99%] ";
  EXPECT_EQ(Screen(), expected);
  // The display writes only to standard output, never to the log.
  EXPECT_EQ(LogText(), "");
  EXPECT_EQ(Prefix(), "");  // the prefix is not touched by the display
}

TEST_F(Progress, TheGlobalPercentageNeverReadsZeroOrAHundred) {
  // Each maximum is updated to twice its value plus 50. Every percentage shown stays within 1 to
  // 99, and the last one reads 99.
  for (LONGLONG llMax : {1LL, 19LL, 20LL, 99LL, 400LL, 401LL, 1000LL, 4321LL}) {
    InitializeProgress(llMax, 20);
    StartScreen();
    // Steps beyond the maximum are possible: the maximum is an estimate.
    for (LONGLONG i = 0; i < 2 * llProgressMaximum + 50; ++i) UpdateProgress();
    const std::vector<int> shown = Percentages(Screen());
    ASSERT_FALSE(shown.empty()) << llMax;
    for (int p : shown) {
      EXPECT_GE(p, 1) << llMax;
      EXPECT_LE(p, 99) << llMax;
    }
    EXPECT_EQ(shown.back(), 99) << llMax;
  }
}

// ForceProgress writes nothing to the screen but sets both the prefix and llProgressPercentage.
// With no steps taken it reads 1%; 250 of 1000 reads 25%; reaching or passing the maximum, as with
// 100 of 100, 150 of 100 or 399 of 400, reads 99%.
TEST_F(Progress, ThePrefixHoldsThePercentageWithoutShowingIt) {
  struct Case {
    LONGLONG llMax;
    LONGLONG llSteps;
    const char* prefix;
  };
  const Case cases[] = {
      {1000, 0, "\r[ 1%] "},  {1000, 5, "\r[ 1%] "},  {1000, 250, "\r[25%] "},
      {100, 100, "\r[99%] "}, {100, 150, "\r[99%] "}, {400, 399, "\r[99%] "},
  };
  for (const Case& c : cases) {
    InitializeProgress(c.llMax, 100);
    llProgressCurrent = c.llSteps;
    StartScreen();
    ForceProgress();
    EXPECT_EQ(Screen(), "");
    EXPECT_EQ(Prefix(), c.prefix) << c.llMax << " " << c.llSteps;
    // substr(2, 2) picks the two digits after "\r[", so " 1" becomes 1.
    EXPECT_EQ(llProgressPercentage, std::stoll(std::string(c.prefix).substr(2, 2))) << c.llMax << " " << c.llSteps;
  }
}

// Each display shows five times its count plus one: 6, 11, 16 and so on, whatever the total. From
// the 20th display on, the value is held at 99. A total of 0 gets a step of 1, and every file
// shows 99.
TEST_F(Progress, AStageShowsEveryTwentiethOfItsFilesWithOneAddedBeforeTheCap) {
  struct Case {
    LONGLONG llTotal;
    LONGLONG llStep;
    LONGLONG llFiles;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {19, 1, 3, {6, 11, 16}},
      {40, 2, 9, {6, 11, 16, 21}},
      {100, 5, 20, {6, 11, 16, 21}},
      {100, 5, 120, {6, 11, 16, 21, 26, 31, 36, 41, 46, 51, 56, 61, 66, 71, 76, 81, 86, 91, 96, 99, 99, 99, 99, 99}},
      {0, 1, 2, {99, 99}},
  };
  for (const Case& c : cases) {
    STAGE_PROGRESS stage{};
    InitializeStageProgress(&stage, c.llTotal);
    EXPECT_EQ(stage.llFivePercent, c.llStep) << c.llTotal;
    StartScreen();
    for (LONGLONG i = 0; i < c.llFiles; ++i) UpdateStageProgress(&stage);
    EXPECT_EQ(Percentages(Screen()), c.shown) << c.llTotal;
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(Progress, AStagePercentageNeverReadsZeroOrAHundred) {
  for (LONGLONG llTotal : {1LL, 7LL, 19LL, 20LL, 21LL, 333LL, 1000LL}) {
    STAGE_PROGRESS stage{};
    InitializeStageProgress(&stage, llTotal);
    StartScreen();
    for (LONGLONG i = 0; i < 2 * llTotal + 40; ++i) UpdateStageProgress(&stage);
    for (int p : Percentages(Screen())) {
      EXPECT_GE(p, 1) << llTotal;
      EXPECT_LE(p, 99) << llTotal;
    }
  }
}

// The prefix with no files read is 1%. With 3 of 200 files read it is 2%, even though no display
// has happened yet.
TEST_F(Progress, BeforeAMoveTheStagePercentageBecomesThePrefix) {
  STAGE_PROGRESS stage{};
  InitializeStageProgress(&stage, 200);
  StartScreen();
  SetStageProgressPrefix(&stage);
  EXPECT_EQ(Prefix(), "\r[ 1%] ");
  for (int i = 0; i < 3; ++i) UpdateStageProgress(&stage);
  SetStageProgressPrefix(&stage);
  EXPECT_EQ(Prefix(), "\r[ 2%] ");  // 3 of 200 files, between two displays
  for (int i = 0; i < 500; ++i) UpdateStageProgress(&stage);
  SetStageProgressPrefix(&stage);
  EXPECT_EQ(Prefix(), "\r[99%] ");
  // Ends the capture started above; the text is not checked.
  Screen();
  // A new global progress clears the prefix.
  InitializeProgress(10, 20);
  EXPECT_EQ(Prefix(), "");
}

}  // namespace
}  // namespace vhtest::progress
