// Keys typed on a terminal (the process's standard input).
//
// From the moment a program first opens the keyboard, a terminal is in raw
// mode: each key reaches the program as it is typed, without echo; Ctrl+C
// and the other signal keys still signal. Its old mode comes back when the
// source ends, when the process exits and when a signal ends the process.
// Input that is not a terminal (a pipe, a file) is read as it is.
#pragma once

#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace vh {

class Clock;

// The keys that terminal input stands for: characters, ESC alone, and the
// escape sequences of the arrow, editing and first function keys. Bytes
// that no key types are skipped.
std::vector<KeyCode> KeysForTerminalInput(std::string_view bytes);

class TerminalKeys : public KeySource {
 public:
  // Real clock: the terminal is looked at every 10 ms of a wait. Virtual
  // clock: waits do not wait for typing; keys already typed are taken.
  TerminalKeys(int fd, const Clock& clock) : fd_(fd), clock_(clock) {}
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  void Activate() override;
  std::optional<std::int64_t> NextDue(bool programWaitsForKey) const override;
  void Deliver(std::int64_t now, MachineKeyboard& keyboard) override;

 private:
  bool InputWaiting() const;

  int fd_;
  const Clock& clock_;
  bool active_ = false;
  bool rawMode_ = false;  // this source put the terminal into raw mode
  bool ended_ = false;    // end of input
};

}  // namespace vh
