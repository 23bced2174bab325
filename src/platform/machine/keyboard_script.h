// A key script: comma-separated items [SECONDS s:]KEY, KEY being esc or a
// letter, pressed in their order: a key with a time at that moment of the
// clock ("2s:y", "10s:esc,13.5s:y"), a key without one when the program next
// waits for a key after the key before it ("y", "n", "2s:x,y"), as a person
// answers a prompt once it is shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/keyboard.h"

namespace vh {

struct ScriptedKey {
  std::optional<std::int64_t> due;  // clock time in 100-ns units; none: when the program waits for a key
  KeyCode key;
};

// The keys of a script in the order they are pressed; nothing, with the
// reason in error, for a malformed script.
std::optional<std::vector<ScriptedKey>> ParseKeyScript(const std::string& script, std::string& error);

// Presses the keys of a script on unit 0 as the clock reaches them.
class ScriptKeys : public KeySource {
 public:
  explicit ScriptKeys(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {}
  // Adds keys after those still to come.
  void Append(const std::vector<ScriptedKey>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  std::optional<std::int64_t> NextDue(bool programWaitsForKey) const override;
  void Deliver(std::int64_t now, MachineKeyboard& keyboard) override;

 private:
  std::vector<ScriptedKey> keys_;
  std::size_t next_ = 0;
};

}  // namespace vh
