/*
 * Parses key scripts into timed and untimed keys and presses them in order. ParseKeyScript splits
 * the text at commas, reads each item's optional time and key name, and rejects a time earlier
 * than the last timed key before it. ScriptKeys keeps the index of the next key. It reports a
 * timed key's due time to the wait, and an untimed key as due at once, but only while the program
 * waits for a key. Deliver presses keys until it reaches one that is not yet due.
 */
#include "machine/keyboard_script.h"

#include <cctype>

#include "machine/clock.h"

namespace vh {
namespace {

std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t");
  // A blank string returns empty here rather than calling substr with npos.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// "12" or "2.5": a time in whole and fractional seconds, at most 10^9 seconds.
std::optional<std::int64_t> ParseSeconds(const std::string& text) {
  std::size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto digits = [](const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
  };
  // Nine whole digits at most keep the seconds below 10^9, which with 100-ns ticks stays far
  // inside 64 bits.
  if (whole.empty() || whole.size() > 9 || !digits(whole)) return std::nullopt;
  if (dot != std::string::npos && (fraction.empty() || fraction.size() > 7 || !digits(fraction))) {
    return std::nullopt;
  }
  std::int64_t ticks = std::stoll(whole) * Clock::kTicksPerSecond;
  // Each fraction digit is worth a tenth of the one before it, and seven digits reach a single
  // tick. So "2.5" gives 2 × 10^7 + 5 × 10^6 = 25,000,000 ticks.
  std::int64_t scale = Clock::kTicksPerSecond / 10;
  for (char c : fraction) {
    ticks += (c - '0') * scale;
    scale /= 10;
  }
  return ticks;
}

std::optional<KeyCode> ParseKeyName(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "esc") return kEscKey;
  // Only single letters pass, lowered first, so "Y" and "y" both give the Y key.
  if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') return KeyForCharacter(lower[0]);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<ScriptedKey>> ParseKeyScript(const std::string& script, std::string& error) {
  std::vector<ScriptedKey> keys;
  // A blank script is valid and presses nothing.
  if (Trim(script).empty()) return keys;
  std::int64_t previous = 0;
  std::size_t start = 0;
  for (int number = 1;; ++number) {
    std::size_t comma = script.find(',', start);
    std::string item = Trim(script.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    std::string where = "key script item " + std::to_string(number) + " '" + item + "': ";
    std::size_t colon = item.find(':');
    std::optional<std::int64_t> due;
    if (colon != std::string::npos) {
      std::string time = Trim(item.substr(0, colon));
      std::optional<std::int64_t> seconds;
      // The time needs at least one character before its 's', so "s:y" is rejected.
      if (time.size() > 1 && time.back() == 's') seconds = ParseSeconds(time.substr(0, time.size() - 1));
      if (!seconds) {
        error = where + "a time is SECONDS followed by 's:', as in 2s:y";
        return std::nullopt;
      }
      // Equal times are allowed. Untimed items do not move previous, so "2s:x,y,1s:z" fails on z.
      if (*seconds < previous) {
        error = where + "comes earlier than the key before it";
        return std::nullopt;
      }
      due = *seconds;
    }
    auto key = ParseKeyName(Trim(colon == std::string::npos ? item : item.substr(colon + 1)));
    if (!key) {
      error = where + "a key is esc or a letter";
      return std::nullopt;
    }
    keys.push_back({due, *key});
    if (due) previous = *due;
    if (comma == std::string::npos) return keys;
    start = comma + 1;
  }
}

std::optional<std::int64_t> ScriptKeys::NextDue(bool programWaitsForKey) const {
  if (next_ >= keys_.size()) return std::nullopt;
  if (keys_[next_].due) return keys_[next_].due;
  // Due at once while the program waits; otherwise no moment of the clock brings it.
  return programWaitsForKey ? std::optional<std::int64_t>(0) : std::nullopt;
}

void ScriptKeys::Deliver(std::int64_t now, MachineKeyboard& keyboard) {
  while (next_ < keys_.size()) {
    const ScriptedKey& next = keys_[next_];
    // A timed key waits for the clock, and an untimed key waits for the program to wait. Pressing
    // on unit 0 completes its pending read, which makes ProgramWaitsForKey false, so untimed keys
    // go one per wait.
    if (next.due ? *next.due > now : !keyboard.ProgramWaitsForKey()) return;
    ++next_;
    keyboard.Press(0, next.key);
  }
}

}  // namespace vh
