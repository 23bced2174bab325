// Key-script items read from the process's standard input as they come:
// another program drives the keyboard while the program runs, as an
// operator would, by writing items such as "y" or "esc,y" (separated by
// commas or line breaks). Each item is pressed by the rules of a key script.
#pragma once

#include <string>

#include "machine/keyboard_script.h"

namespace vh {

class Clock;

class ScriptInputKeys : public KeySource {
 public:
  // Real clock: the input is looked at every 10 ms of a wait. Virtual clock:
  // waits do not wait for input; items already written are taken.
  ScriptInputKeys(int fd, const Clock& clock) : fd_(fd), clock_(clock), keys_({}) {}

  std::optional<std::int64_t> NextDue(bool programWaitsForKey) const override;
  void Deliver(std::int64_t now, MachineKeyboard& keyboard) override;

 private:
  // Takes the whole items written so far; a malformed one is reported and skipped.
  void ReadItems() const;

  int fd_;
  const Clock& clock_;
  mutable ScriptKeys keys_;
  mutable std::string partial_;  // the start of an item not yet ended
  mutable bool ended_ = false;   // end of input
};

}  // namespace vh
