// The operator's answer to the confirmation question, pressed at a moment of
// the virtual clock: y and the time-out run the volume, n and Esc cancel the
// run and let the boot go on, any other key asks again. A key without a time
// is pressed when the question waits for it. The count-down shows
// how far the clock had come when the key arrived: the question starts one
// second into the boot, after the keyboard has been drained.
#include "earlyntfs_boot.h"

namespace vhtest::e2e {
namespace {

struct Answer {
  const char* name;
  const char* keys;
  std::vector<int> lastSecondShown;  // per question asked
  bool runs;
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

const Answer kAnswers[] = {
    {"YesAtOnce", "1.5s:y", {10}, true},   {"YesAfterTwoSeconds", "3.5s:y", {8}, true},
    {"TimeOutRunsLikeYes", "", {0}, true}, {"AnotherKeyAsksAgain", "2.5s:x,6s:y", {9, 8}, true},
    {"NoCancels", "2.5s:n", {9}, false},   {"EscCancels", "4.5s:esc", {7}, false},
    // A key without a time answers once the question waits for it, never the drain before it.
    {"UntimedYesRuns", "y", {9}, true},    {"UntimedNoCancels", "n", {9}, false},
    {"UntimedKeysAnswerInTurn", "x,esc", {9, 9}, false},
};

class OperatorAnswer : public EarlyNtfsBoot, public ::testing::WithParamInterface<Answer> {};

TEST_P(OperatorAnswer, AnswerDecidesTheBoot) {
  const Answer& answer = GetParam();
  MakeNtfs();
  RecordManifest();
  Schedule({"NTFS3=YES", "DIRS=NONE"});
  KeepImage();

  Boots boots = Boot({"--keys", answer.keys});

  ASSERT_FALSE(boots.screens.empty()) << boots.output;
  const std::string asked = "\r\n" + Confirmation(answer.lastSecondShown);
  if (answer.runs) {
    EXPECT_EQ(boots.screens[0], asked + Text(1) + kSecondBannerLine + kNtfs3Echo + Text(129) + "\n" + "\n" +
                                    VolumeDataTable(ReadVolumeTable(image())) + EscNotice() + Text(64));
    EXPECT_EQ(boots.summary, kRestartedOnce);
  } else {
    EXPECT_EQ(boots.screens[0], asked + Text(36));
    EXPECT_EQ(boots.summary, kWentOn);
    ExpectOnlyMarkerDeleted();
  }
  EXPECT_EQ(BootExecute(), std::vector<std::string>{"autocheck autochk *"});
  ExpectFilesIntact();
}

INSTANTIATE_TEST_SUITE_P(Keys, OperatorAnswer, ::testing::ValuesIn(kAnswers), CaseName());

}  // namespace
}  // namespace vhtest::e2e
