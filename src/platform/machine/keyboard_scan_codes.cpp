/*
 * Maps characters and terminal escape sequences to set-1 scan codes through two fixed tables. In
 * kRows, key codes rise by one from each row's first code, so the position of a character in a
 * row's plain or shifted text is added to that first code. kSequences pairs each sequence with its
 * key by exact match.
 */
#include "machine/keyboard_scan_codes.h"

#include "nt/ntkeyboard.h"

namespace vh {
namespace {

// Runs of neighbouring keys: the first key's scan code, then what each key
// types unshifted and shifted.
struct KeyRow {
  std::uint16_t firstCode;
  std::string_view plain;
  std::string_view shifted;
};
// For example, 'e' sits at position 2 of the second row, so its code is 0x10 + 2 = 0x12; 'E' is at
// the same position in the shifted text and gives the same key.
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

struct NamedSequence {
  std::string_view sequence;
  KeyCode key;
};
constexpr NamedSequence kSequences[] = {
    {"[A", {0x48, KEY_E0}},  {"OA", {0x48, KEY_E0}},  {"[B", {0x50, KEY_E0}},  {"OB", {0x50, KEY_E0}},
    {"[C", {0x4D, KEY_E0}},  {"OC", {0x4D, KEY_E0}},  {"[D", {0x4B, KEY_E0}},  {"OD", {0x4B, KEY_E0}},
    {"[H", {0x47, KEY_E0}},  {"OH", {0x47, KEY_E0}},  {"[1~", {0x47, KEY_E0}}, {"[F", {0x4F, KEY_E0}},
    {"OF", {0x4F, KEY_E0}},  {"[4~", {0x4F, KEY_E0}}, {"[2~", {0x52, KEY_E0}}, {"[3~", {0x53, KEY_E0}},
    {"[5~", {0x49, KEY_E0}}, {"[6~", {0x51, KEY_E0}}, {"OP", {0x3B, 0}},       {"OQ", {0x3C, 0}},
    {"OR", {0x3D, 0}},       {"OS", {0x3E, 0}},
};

}  // namespace

std::optional<KeyCode> KeyForCharacter(char c) {
  switch (c) {
    case 0x1B: return kEscKey;
    case '\r':
    case '\n': return KeyCode{0x1C, 0};
    case '\t': return KeyCode{0x0F, 0};
    case '\b':
    case 0x7F: return KeyCode{0x0E, 0};
    default: break;
  }
  // Ctrl+letter arrives as the letter's control character.
  if (c >= 0x01 && c <= 0x1A) c = static_cast<char>('a' + c - 1);
  for (const auto& row : kRows) {
    std::size_t at = row.plain.find(c);
    // Shift is not reported: a shifted character gives its unshifted key with no flags.
    if (at == std::string_view::npos) at = row.shifted.find(c);
    if (at != std::string_view::npos) return KeyCode{static_cast<std::uint16_t>(row.firstCode + at), 0};
  }
  return std::nullopt;
}

std::optional<KeyCode> KeyForEscapeSequence(std::string_view sequence) {
  for (const auto& named : kSequences) {
    // Matching is exact and case-sensitive, so "[a" finds no key.
    if (named.sequence == sequence) return named.key;
  }
  return std::nullopt;
}

}  // namespace vh
