// A key script: comma-separated items [SECONDS s:]KEY, KEY being esc or a
// letter, each pressed at that moment of the clock ("2s:y", "10s:esc,13.5s:y").
// A key without a time is pressed right after the key before it (at the same
// moment, after it), the first one at the clock's start.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/keyboard.h"

namespace vh {

struct ScriptedKey {
  std::int64_t due;  // clock time in 100-ns units
  KeyCode key;
};

// The keys of a script in the order they are pressed; nothing, with the
// reason in error, for a malformed script.
std::optional<std::vector<ScriptedKey>> ParseKeyScript(const std::string& script, std::string& error);

// Presses the keys of a script on unit 0 as the clock reaches them.
class ScriptKeys : public KeySource {
 public:
  explicit ScriptKeys(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {}
  std::optional<std::int64_t> NextDue() const override;
  void Deliver(std::int64_t now, MachineKeyboard& keyboard) override;

 private:
  std::vector<ScriptedKey> keys_;
  std::size_t next_ = 0;
};

}  // namespace vh
