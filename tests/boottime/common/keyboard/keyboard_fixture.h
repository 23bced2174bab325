// Runtime tests of the operator keyboard: a machine on the virtual clock
// whose keyboard presses the keys of a script, the screen captured, and the
// keyboard module closed again after each test.
#pragma once

#include <string>

#include "Keyboard.h"
#include "StringTable.h"
#include "machine/keyboard_setup.h"
#include "machine/process.h"
#include "runtime_fixture.h"
#include "text/utf.h"

namespace vhtest::keyboard {

inline constexpr std::int64_t kSecond = vh::Clock::kTicksPerSecond;

class KeyboardTest : public vhtest::RuntimeTest {
 protected:
  void TearDown() override { CleanUpKeyboardHandles(); }

  static void Keys(const std::string& script) {
    std::string error;
    ASSERT_TRUE(vh::InstallKeyboard({vh::KeyboardKind::Script, script}, error)) << error;
  }
  static void NoKeyboard() { vh::InstallKeyboard(std::make_shared<vh::MachineKeyboard>(nullptr, 0)); }

  // Clock time since the test began, in 100-ns units.
  static std::int64_t Now() { return vh::Process::Current().clock().Now(); }
  static std::size_t OpenHandles() { return vh::Process::Current().handles().size(); }

  static void WatchScreen() { testing::internal::CaptureStdout(); }
  static std::string Screen() { return testing::internal::GetCapturedStdout(); }

  static std::string Text(ULONG id) { return vh::Utf16ToUtf8(GetString(id)); }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
};

}  // namespace vhtest::keyboard
