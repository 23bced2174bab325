// The FAT program reads a second keyboard when there is one: keys on either
// keyboard answer, the first keyboard's first, and one keyboard is enough.
#include <vector>

#include "keyboard_fixture.h"

namespace {

using vhtest::keyboard::KeyboardTest;
using vhtest::keyboard::kSecond;

// One scripted press: its due time on the virtual clock, the keyboard unit it goes to, and the
// key.
struct UnitPress {
  std::int64_t due;
  unsigned unit;
  vh::KeyCode key;
};

// Presses keys on chosen keyboards at chosen moments.
class UnitKeys : public vh::KeySource {
 public:
  explicit UnitKeys(std::vector<UnitPress> presses) : presses_(std::move(presses)) {}
  // The bool argument is ignored; the next undelivered press sets the due time until every press
  // has been delivered.
  std::optional<std::int64_t> NextDue(bool) const override {
    if (next_ == presses_.size()) return std::nullopt;
    return presses_[next_].due;
  }
  void Deliver(std::int64_t now, vh::MachineKeyboard& keyboard) override {
    // Delivers every press due by now, in list order, so presses that share a moment all arrive in
    // one call.
    for (; next_ < presses_.size() && presses_[next_].due <= now; ++next_) {
      keyboard.Press(presses_[next_].unit, presses_[next_].key);
    }
  }

 private:
  std::vector<UnitPress> presses_;
  std::size_t next_ = 0;
};

constexpr vh::KeyCode kY{0x15, 0};
constexpr vh::KeyCode kN{0x31, 0};
constexpr vh::KeyCode kEsc{0x01, 0};

// Installs a machine keyboard with the given number of units, driven by these presses.
void Presses(std::vector<UnitPress> presses, unsigned keyboards = 2) {
  vh::InstallKeyboard(std::make_shared<vh::MachineKeyboard>(std::make_unique<UnitKeys>(std::move(presses)), keyboards));
}

struct SecondKeyboardCase {
  const char* name;
  std::vector<UnitPress> presses;
  bool countdown;  // GetResponseWithTimeout, else GetResponseNoTimeout
  _PressedKeyCode answer;
};

const SecondKeyboardCase kSecondKeyboardCases[] = {
    {"YOnKeyboard1", {{2 * kSecond, 1, kY}}, true, PressedKeyY},
    {"EscOnKeyboard1", {{2 * kSecond, 1, kEsc}}, false, PressedKeyEsc},
    {"Keyboard0First", {{2 * kSecond, 1, kY}, {2 * kSecond, 0, kN}}, true, PressedKeyN},
    {"Keyboard0FirstNoTimeout", {{2 * kSecond, 1, kY}, {2 * kSecond, 0, kN}}, false, PressedKeyN},
};

class SecondKeyboard : public KeyboardTest, public testing::WithParamInterface<SecondKeyboardCase> {};

TEST_P(SecondKeyboard, Answers) {
  const SecondKeyboardCase& c = GetParam();
  Presses(c.presses);
  EXPECT_EQ(c.countdown ? GetResponseWithTimeout(nullptr, 10) : GetResponseNoTimeout(nullptr), c.answer);
  EXPECT_EQ(Now(), 2 * kSecond);
}

std::string CaseName(const testing::TestParamInfo<SecondKeyboardCase>& tested) { return tested.param.name; }

INSTANTIATE_TEST_SUITE_P(Keys, SecondKeyboard, testing::ValuesIn(kSecondKeyboardCases), CaseName);

TEST_F(KeyboardTest, EscOnTheSecondKeyboardStopsTheRun) {
  Presses({{3 * kSecond, 1, kEsc}, {6 * kSecond, 1, kY}});
  ASSERT_GE(StartWatchKeyboard(), 0);
  EXPECT_FALSE(CheckForAbort(TRUE));
  LARGE_INTEGER threeSeconds;
  threeSeconds.QuadPart = -3 * kSecond;
  NtDelayExecution(FALSE, &threeSeconds);
  WatchScreen();
  EXPECT_TRUE(CheckForAbort(TRUE));
  // The Esc at 3 s is found by the check at 3 s; the question then waits for the y at 6 s, and the
  // check returns one second after it.
  EXPECT_EQ(Now(), 7 * kSecond);
  EXPECT_EQ(Screen(),
            "\nESC key detected, do you want to abort defrag?\n"
            "Press \"y\" to stop zudozezenter, press \"n\" to continue zudozezenting.\n");
}

TEST_F(KeyboardTest, OneKeyboardIsEnough) {
  Presses({{2 * kSecond, 0, kY}}, 1);
  lLogLevel = 2;
  WatchScreen();
  EXPECT_EQ(GetResponseWithTimeout(nullptr, 10), PressedKeyY);
  // With a single unit, opening the second keyboard fails; the note shows at log level 2, and the
  // first keyboard still answers.
  EXPECT_EQ(Screen(), "Unable to open \\device\\keyboardclass1, status=0xc0000034.\n");
  lLogLevel = 0;
  DrainKeyboard();
  EXPECT_TRUE(TestKeyboard());
}

}  // namespace
