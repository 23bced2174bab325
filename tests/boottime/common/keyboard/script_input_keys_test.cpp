// Keys another program writes to standard input as key-script items while
// the program runs: the answer to the question written before it is asked,
// and an abort (Esc and its confirmation) written in the middle of a stage.
#include <unistd.h>

#include "keyboard_fixture.h"
#include "machine/keyboard_script_input.h"

namespace vhtest::keyboard {
namespace {

class ScriptInput : public KeyboardTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(pipe_), 0);
    vh::InstallKeyboard(std::make_shared<vh::MachineKeyboard>(
        std::make_unique<vh::ScriptInputKeys>(pipe_[0], vh::Process::Current().clock()), 2));
  }
  void TearDown() override {
    KeyboardTest::TearDown();
    ::close(pipe_[0]);
    if (pipe_[1] >= 0) ::close(pipe_[1]);
  }
  void Write(const std::string& items) {
    ASSERT_EQ(::write(pipe_[1], items.data(), items.size()), ssize_t(items.size()));
  }
  void EndInput() {
    ::close(pipe_[1]);
    pipe_[1] = -1;
  }

  int pipe_[2] = {-1, -1};
};

TEST_F(ScriptInput, AnAnswerWrittenBeforeTheQuestionIsNotDrainedAway) {
  Write("y\n");
  DrainKeyboard();
  EXPECT_EQ(GetResponseWithTimeout(nullptr, 10), PressedKeyY);
  DrainKeyboard();
  EXPECT_LT(Now(), 10 * kSecond);
}

TEST_F(ScriptInput, EscAndYesWrittenDuringAStageAbortItAtTheNextFile) {
  WatchScreen();
  ASSERT_GE(StartWatchKeyboard(), 0);
  EXPECT_FALSE(CheckForAbort(TRUE));
  EXPECT_FALSE(CheckForAbort(TRUE));
  Write("esc,");
  Write("y");
  EndInput();
  EXPECT_TRUE(CheckForAbort(TRUE));
  std::string screen = Screen();
  EXPECT_EQ(Count(screen, "ESC key detected"), 1u) << screen;
  EXPECT_EQ(Count(screen, "Press \"y\" to stop"), 1u) << screen;
}

TEST_F(ScriptInput, AMalformedItemIsSkippedAndTheNextOneCounts) {
  testing::internal::CaptureStderr();
  Write("maybe,n\n");
  EXPECT_EQ(GetResponseNoTimeout(nullptr), PressedKeyN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "machine: keyboard input: key script item 1 'maybe': a key is esc or a letter\n");
}

}  // namespace
}  // namespace vhtest::keyboard
