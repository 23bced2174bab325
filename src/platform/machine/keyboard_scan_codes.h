// Set-1 scan codes of the keys a key script or the terminal can press.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vh {

struct KeyCode {
  std::uint16_t makeCode;
  std::uint16_t flags;  // KEY_E0 for the keys with the E0 prefix
};

inline constexpr KeyCode kEscKey{0x01, 0};

// The key that types a character (shifted characters give their key; control
// characters the letter key, Enter, Tab or Backspace). Nothing for characters
// that no key of a US keyboard types.
std::optional<KeyCode> KeyForCharacter(char c);

// The key of a terminal's escape sequence without its leading ESC ("[A" for
// the up arrow); nothing for sequences that name no key known here.
std::optional<KeyCode> KeyForEscapeSequence(std::string_view sequence);

}  // namespace vh
