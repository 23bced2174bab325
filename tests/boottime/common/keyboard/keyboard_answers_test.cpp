// The operator's answers, keys pressed by a script on the virtual clock:
// when each answer comes, what the screen shows, and what stays open.
// Built once for each program's revision of the runtime.
#include <vector>

#include "keyboard_fixture.h"

namespace {

using vhtest::keyboard::KeyboardTest;
using vhtest::keyboard::kSecond;

// Passed to GetString to fetch the prompt used by the countdown cases and the keyboard-less check.
constexpr ULONG kCountdownText = 35;

// Each countdown line ends in a carriage return, so on a console it rewrites the one before; the
// answer then adds one newline.
std::string CountdownLines(std::initializer_list<int> seconds) {
  std::string screen;
  for (int s : seconds) screen += "Otherwise, zudozezentation will continue in " + std::to_string(s) + " seconds...\r";
  return screen;
}

struct TimedAnswer {
  const char* script;
  DWORD seconds;
  _PressedKeyCode answer;
  std::int64_t at;  // clock time of the answer
  std::string screen;
};

// A line is shown once a second, from the full count until the answer comes, so a y at 2 s shows
// 10 and 9. A key after the countdown ends is ignored. A countdown of 0 runs as 1: it shows 1 and
// 0 and ends at 1 s.
const TimedAnswer kCountdownAnswers[] = {
    {"", 5, PressedKeyNone, 5 * kSecond, CountdownLines({5, 4, 3, 2, 1, 0}) + "\n"},
    {"2s:y", 10, PressedKeyY, 2 * kSecond, CountdownLines({10, 9}) + "\n"},
    {"2s:n", 10, PressedKeyN, 2 * kSecond, CountdownLines({10, 9}) + "\n"},
    {"3s:esc", 10, PressedKeyEsc, 3 * kSecond, CountdownLines({10, 9, 8}) + "\n"},
    {"1.5s:q", 10, PressedKeyOther, 15 * kSecond / 10, CountdownLines({10, 9}) + "\n"},
    {"0s:y", 10, PressedKeyY, 0, CountdownLines({10}) + "\n"},
    {"12s:y", 10, PressedKeyNone, 10 * kSecond,
     CountdownLines({10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) + "\n"},
    {"4s:y", 0, PressedKeyNone, 1 * kSecond, CountdownLines({1, 0}) + "\n"},
};

class Countdown : public KeyboardTest, public testing::WithParamInterface<TimedAnswer> {};

TEST_P(Countdown, AnswersWhenTheKeyComesOrAtTheEnd) {
  const TimedAnswer& c = GetParam();
  Keys(c.script);
  WatchScreen();
  EXPECT_EQ(GetResponseWithTimeout(GetString(kCountdownText), c.seconds), c.answer);
  EXPECT_EQ(Now(), c.at);
  EXPECT_EQ(Screen(), c.screen);
}

INSTANTIATE_TEST_SUITE_P(Keys, Countdown, testing::ValuesIn(kCountdownAnswers));

TEST_F(KeyboardTest, WithoutPromptNothingIsShown) {
  Keys("2s:y");
  WatchScreen();
  // With a null prompt nothing is shown, not even the countdown lines.
  EXPECT_EQ(GetResponseWithTimeout(nullptr, 10), PressedKeyY);
  EXPECT_EQ(Screen(), "");
}

TEST_F(KeyboardTest, QuestionsLeaveTheKeyboardOpenUntilDrained) {
  Keys("1s:y,5s:n");
  std::size_t before = OpenHandles();
  // The answer leaves the keyboard open, so more handles are open than before.
  EXPECT_EQ(GetResponseWithTimeout(nullptr, 10), PressedKeyY);
  EXPECT_GT(OpenHandles(), before);
  lLogLevel = 2;
  WatchScreen();
  EXPECT_EQ(GetResponseNoTimeout(nullptr), PressedKeyError);
  EXPECT_EQ(Screen(), "Error: GetResponseNoTimeout called with keyboard already open.\n");
  // DrainKeyboard closes what the answer left open, and the count returns to where it was.
  DrainKeyboard();
  EXPECT_EQ(OpenHandles(), before);
  // The n scripted for 5 s is still waiting and answers this question.
  EXPECT_EQ(GetResponseNoTimeout(nullptr), PressedKeyN);
  DrainKeyboard();
  EXPECT_EQ(OpenHandles(), before);
}

TEST_F(KeyboardTest, NoTimeoutShowsItsPromptOnceAsItStands) {
  Keys("4s:n");
  WatchScreen();
  EXPECT_EQ(GetResponseNoTimeout(u"Press a key (%d)\n"), PressedKeyN);
  EXPECT_EQ(Now(), 4 * kSecond);
  // The prompt is printed as given: %d is not filled in.
  EXPECT_EQ(Screen(), "Press a key (%d)\n");
}

TEST_F(KeyboardTest, DrainDiscardsKeysTypedAhead) {
  Keys("0s:a,0s:b,2.5s:c,5s:y");
  // Keys already typed are taken at once; then nothing more is waiting.
  DrainKeyboard();
  EXPECT_EQ(Now(), 0);
  // With nothing typed the first pass waits a second.
  DrainKeyboard();
  EXPECT_EQ(Now(), kSecond);
  LARGE_INTEGER second;
  second.QuadPart = -kSecond;
  NtDelayExecution(FALSE, &second);
  // A key during the first second is discarded too.
  DrainKeyboard();
  // The third drain starts at 2 s and returns when c is discarded at 2.5 s, which leaves the y at
  // 5 s for the question.
  EXPECT_EQ(Now(), 25 * kSecond / 10);
  EXPECT_EQ(GetResponseNoTimeout(nullptr), PressedKeyY);
  EXPECT_EQ(Now(), 5 * kSecond);
}

// Polls the watch every second, as the stages do between files, until an
// abort is confirmed or the time runs out.
struct Watch {
  bool aborted = false;
  std::int64_t at = 0;
  std::string screen;
};

// Captures stdout for the whole watch. The loop ends only on a confirmed abort or when the clock
// reaches until, so at is either the moment of the abort or the first poll at or past until.
Watch WatchForAbort(std::int64_t until) {
  Watch watch;
  testing::internal::CaptureStdout();
  EXPECT_GE(StartWatchKeyboard(), 0);
  LARGE_INTEGER second;
  second.QuadPart = -kSecond;
  while (vh::Process::Current().clock().Now() < until) {
    if (CheckForAbort(TRUE)) {
      watch.aborted = true;
      break;
    }
    NtDelayExecution(FALSE, &second);
  }
  watch.at = vh::Process::Current().clock().Now();
  watch.screen = testing::internal::GetCapturedStdout();
  return watch;
}

constexpr const char* kEscDetected = "\nESC key detected, do you want to abort defrag?\n";
constexpr const char* kPressYToStop = "Press \"y\" to stop zudozezenter, press \"n\" to continue zudozezenting.\n";
constexpr const char* kResuming = "Resuming zudozezentation (ESC to cancel) ...\n";

struct AbortCase {
  const char* script;
  bool aborted;
  std::int64_t at;
  std::size_t questions;  // times the confirmation was asked
  bool resumed;
};

// With no Esc at all, as in the last case, nothing is asked and the watch runs to 20 s.
const AbortCase kAbortCases[] = {
    // Esc at 6 s: a second of draining, another before the question; y at 9 s, drained to 10 s.
    {"6s:esc,9s:y", true, 10 * kSecond, 1, false},
    {"6s:esc,9s:n", false, 20 * kSecond, 1, true},
    // Other keys during the stages are swallowed; during the question they ask again.
    {"2.5s:q,6s:esc,9s:x,12s:y", true, 13 * kSecond, 2, false},
    {"1s:esc,4s:esc,7s:y", true, 8 * kSecond, 2, false},
    // A y typed before the question was shown is drained away.
    {"1s:esc,1.5s:y,5s:n", false, 20 * kSecond, 1, true},
    {"3s:q,5s:y,8s:n", false, 20 * kSecond, 0, false},
};

class Abort : public KeyboardTest, public testing::WithParamInterface<AbortCase> {};

TEST_P(Abort, EscThenTheConfirmation) {
  const AbortCase& c = GetParam();
  Keys(c.script);
  Watch watch = WatchForAbort(20 * kSecond);
  EXPECT_EQ(watch.aborted, c.aborted);
  EXPECT_EQ(watch.at, c.at);
  // The Esc notice appears once even when the question is asked twice.
  EXPECT_EQ(Count(watch.screen, kEscDetected), c.questions > 0 ? 1u : 0u);
  EXPECT_EQ(Count(watch.screen, kPressYToStop), c.questions);
  EXPECT_EQ(Count(watch.screen, kResuming), c.resumed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, Abort, testing::ValuesIn(kAbortCases));

TEST_F(KeyboardTest, AfterAResumeTheWatchGoesOn) {
  Keys("1s:esc,4s:n,7s:esc,10s:y");
  Watch watch = WatchForAbort(20 * kSecond);
  EXPECT_TRUE(watch.aborted);
  // The Esc at 1 s is answered by the n at 4 s, and the watch resumes; the Esc at 7 s asks again,
  // and the y at 10 s aborts, drained to 11 s.
  EXPECT_EQ(watch.at, 11 * kSecond);
  EXPECT_EQ(Count(watch.screen, kEscDetected), 2u);
}

TEST_F(KeyboardTest, CheckOffNeverTouchesTheKeyboard) {
  Keys("0s:esc");
  std::size_t before = OpenHandles();
  WatchScreen();
  // With the check off, no keyboard is opened, nothing is shown and the Esc stays queued.
  EXPECT_FALSE(CheckForAbort(FALSE));
  EXPECT_EQ(Screen(), "");
  EXPECT_EQ(OpenHandles(), before);
  // The key is still there for the next question.
  EXPECT_EQ(GetResponseNoTimeout(nullptr), PressedKeyEsc);
}

TEST_F(KeyboardTest, EndPauseWaitsForEsc) {
  Keys("2s:y,5s:esc");
  WatchScreen();
  EndPausePrompt();
  // The y at 2 s shows the prompt a second time; the Esc at 5 s ends the pause, which returns at 6
  // s.
  EXPECT_EQ(Now(), 6 * kSecond);
  EXPECT_EQ(Screen(), "Press ESC to reboot system.\nPress ESC to reboot system.\n");
}

#ifdef BOOT_FAT
// The failure text differs between the FAT build and the other one.
constexpr const char* kOpenFailure = "NtCreateFile Unable to open keyboard device 0, status=0xc0000034.\n";
#else
constexpr const char* kOpenFailure = "ULIB: Unable to open keyboard device, status=0xc0000034.\n";
#endif

TEST_F(KeyboardTest, WithoutKeyboardEveryQuestionFails) {
  // Every call below fails at once: the clock stays at 0, no handle stays open, and no countdown
  // line is shown.
  NoKeyboard();
  std::size_t before = OpenHandles();
  WatchScreen();
  EXPECT_FALSE(TestKeyboard());
  EXPECT_EQ(OpenHandles(), before);
  EXPECT_EQ(GetResponseWithTimeout(GetString(kCountdownText), 10), PressedKeyError);
  DrainKeyboard();
  EXPECT_EQ(GetResponseNoTimeout(nullptr), PressedKeyError);
  DrainKeyboard();
  EXPECT_EQ(StartWatchKeyboard(), STATUS_OBJECT_NAME_NOT_FOUND);
  DrainKeyboard();
  // ConfirmAbort answers true when no keyboard can be read.
  EXPECT_TRUE(ConfirmAbort());
  EndPausePrompt();
  std::string screen = Screen();
  EXPECT_EQ(Now(), 0);
  EXPECT_EQ(OpenHandles(), before);
  EXPECT_EQ(screen.substr(0, std::string(kOpenFailure).size()), kOpenFailure);
  EXPECT_EQ(screen.find("Otherwise"), std::string::npos);
  // The read error text appears exactly twice over the whole run.
  EXPECT_EQ(Count(screen, "Error reading keyboard.\n"), 2u);
}

TEST_F(KeyboardTest, TestKeyboardOpensAndClosesAgain) {
  Keys("");
  std::size_t before = OpenHandles();
  EXPECT_TRUE(TestKeyboard());
  EXPECT_EQ(OpenHandles(), before);
  EXPECT_EQ(Now(), 0);
}

#ifdef BOOT_FAT
// The status a refused call returns differs between the FAT build and the other one.
constexpr NTSTATUS kRefused = NtStatus(0x80004005u);
constexpr const char* kWatchRefusal = "Error: StartWatchKeyboard called with keyboard 0 already open.\n";
#else
constexpr NTSTATUS kRefused = STATUS_INVALID_PARAMETER;
constexpr const char* kWatchRefusal = "Error: StartWatchKeyboard called with keyboard already open.\n";
#endif

// Calls out of order are refused with a message and change nothing.
struct Refusal {
  const char* name;
  bool watching;  // the watch is running when the call is made
  // Captureless lambdas convert to this plain function pointer, so the table can be a constant
  // array.
  int (*call)();
  int result;
  const char* text;
};

const Refusal kRefusals[] = {
    {"StartWatchKeyboard", true, [] { return static_cast<int>(StartWatchKeyboard()); }, kRefused, kWatchRefusal},
    {"GetResponseWithTimeout", true, [] { return static_cast<int>(GetResponseWithTimeout(nullptr, 10)); },
     PressedKeyError, "Error: GetResponseWithTimeout called with keyboard already open.\n"},
    {"GetResponseNoTimeout", true, [] { return static_cast<int>(GetResponseNoTimeout(nullptr)); }, PressedKeyError,
     "Error: GetResponseNoTimeout called with keyboard already open.\n"},
    {"InitKeyboardReadSyncEvent", true, [] { return static_cast<int>(InitKeyboardReadSyncEvent()); }, kRefused,
     "Error: InitKeyboardReadSyncEvent called with keyboard open.\n"},
    {"OpenKeyboardDevice", true, [] { return static_cast<int>(OpenKeyboardDevice()); }, kRefused,
     "Error: OpenKeyboardDevice called with keyboard already open.\n"},
    {"OpenKeyboardDevice", false, [] { return static_cast<int>(OpenKeyboardDevice()); }, kRefused,
     "Error: OpenKeyboardDevice called with sync event closed.\n"},
    {"ReadKeyboard", false, [] { return static_cast<int>(ReadKeyboard()); }, kRefused,
     "Error: ReadKeyboard called with keyboard closed.\n"},
    {"WasEscKeyPressed", false, [] { return static_cast<int>(WasEscKeyPressed()); }, FALSE,
     "Error: WasEscKeyPressed called with keyboard closed.\n"},
};

class Refusals : public KeyboardTest, public testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, ShowTheirTextAndLeaveTheWatchAsItWas) {
  const Refusal& c = GetParam();
  Keys("");
  lLogLevel = 2;
  // Starting the watch first opens the keyboard, so the refusals that need it open can be tried.
  if (c.watching) {
    ASSERT_GE(StartWatchKeyboard(), 0);
  }
  // Counted after the watch starts, so a refused call must neither open nor close a handle.
  std::size_t before = OpenHandles();
  WatchScreen();
  EXPECT_EQ(c.call(), c.result);
  EXPECT_EQ(Screen(), c.text);
  EXPECT_EQ(OpenHandles(), before);
}

std::string RefusalName(const testing::TestParamInfo<Refusal>& tested) {
  // OpenKeyboardDevice appears twice in the table, so the watch state is added to keep each test
  // name unique.
  return std::string(tested.param.name) + (tested.param.watching ? "WhileWatching" : "WhileClosed");
}

INSTANTIATE_TEST_SUITE_P(OutOfOrder, Refusals, testing::ValuesIn(kRefusals), RefusalName);

// The FAT program keeps its notes off the screen below log level 2.
TEST_F(KeyboardTest, RefusalNotesFollowTheLogLevel) {
  Keys("");
  WatchScreen();
  EXPECT_EQ(ReadKeyboard(), kRefused);
  // The log level is not raised here: the FAT build shows nothing, while the other build shows its
  // note anyway.
  EXPECT_EQ(Screen(), kFatProgram ? "" : "Error: ReadKeyboard called with keyboard closed.\n");
}

TEST_F(KeyboardTest, ExecutionStateIsHeldOnlyWhileTheFatProgramWaits) {
  Keys("0s:a,0s:b,1s:y");
  EXECUTION_STATE before = 0;
  // Each state is read back through the call's second argument.
  NtSetThreadExecutionState(0, &before);
  // Keys typed ahead make the drain take several passes.
  DrainKeyboard();
  EXECUTION_STATE drained = 0;
  NtSetThreadExecutionState(0, &drained);
  EXPECT_EQ(drained, before);
  EXPECT_EQ(GetResponseNoTimeout(nullptr), PressedKeyY);
  EXECUTION_STATE waiting = 0;
  NtSetThreadExecutionState(0, &waiting);
  // After the answer and until the drain, the FAT build still holds the continuous,
  // system-required and display-required state; the other build leaves the state as it was.
  EXPECT_EQ(waiting, kFatProgram ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED : before);
  DrainKeyboard();
  EXECUTION_STATE after = 0;
  NtSetThreadExecutionState(0, &after);
  // The drain gives back the state held while waiting.
  EXPECT_EQ(after, before);
}

}  // namespace
