/*
 * Turns keys typed at a terminal into key presses. On activation the terminal leaves canonical,
 * echoing mode, and its previous mode is saved in globals that an exit handler and handlers for
 * fatal signals restore. Waits poll the descriptor: input already typed is due at once, and
 * otherwise a real clock wakes every 10 ms to look again. Deliver reads what is ready and turns
 * the bytes into keys, taking ESC [ … and ESC O … as one key each.
 */
#include "machine/keyboard_terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

#include "machine/clock.h"

namespace vh {
namespace {

constexpr std::int64_t kPollTicks = 10 * 10'000;  // 10 ms

// The terminal's mode before raw mode, kept where a signal handler can reach it.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// These are indexed like kEndingSignals, so the handler can put back the action each signal had
// before.
struct sigaction g_previousActions[std::size(kEndingSignals)];
termios g_savedMode;
int g_savedFd = -1;
// It is a sig_atomic_t so the signal handler and the normal code agree on whether the mode still
// needs restoring.
volatile std::sig_atomic_t g_rawMode = 0;

void RestoreTerminal() {
  if (g_rawMode == 0) return;
  // The flag is cleared first, so a later call from atexit, the destructor or another signal does
  // nothing.
  g_rawMode = 0;
  ::tcsetattr(g_savedFd, TCSANOW, &g_savedMode);
}

// Restores the terminal, then lets the signal do what it did before.
void OnEndingSignal(int signal) {
  RestoreTerminal();
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    // With the earlier action back in place, the raise below takes effect as it would have without
    // raw mode.
    if (kEndingSignals[i] == signal) ::sigaction(signal, &g_previousActions[i], nullptr);
  }
  ::raise(signal);
}

void GuardEveryExit() {
  static bool guarded = false;
  // Handlers and the exit hook are installed once per process; later activations reuse them.
  if (guarded) return;
  guarded = true;
  std::atexit(RestoreTerminal);
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], &action, &g_previousActions[i]);
  }
}

bool EnterRawMode(int fd) {
  termios mode{};
  if (g_rawMode != 0 || ::tcgetattr(fd, &mode) != 0) return false;
  g_savedMode = mode;
  g_savedFd = fd;
  GuardEveryExit();
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With VMIN and VTIME at 0, read returns at once with whatever has been typed, possibly nothing.
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  // The flag is set before tcsetattr, so a signal arriving during the change still restores the
  // saved mode.
  g_rawMode = 1;
  if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
    g_rawMode = 0;
    return false;
  }
  return true;
}

bool IsParameterOrIntermediate(char c) { return c >= 0x20 && c <= 0x3F; }

}  // namespace

std::vector<KeyCode> KeysForTerminalInput(std::string_view bytes) {
  std::vector<KeyCode> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A lone ESC, or ESC followed by another byte, goes through KeyForCharacter as the Esc key,
    // and the next byte is handled on its own.
    bool sequence = bytes[i] == 0x1B && i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O');
    if (!sequence) {
      if (auto key = KeyForCharacter(bytes[i])) keys.push_back(*key);
      continue;
    }
    // ESC [ parameters final, or ESC O final: one key.
    std::size_t end = i + 2;
    if (bytes[i + 1] == '[') {
      while (end < bytes.size() && IsParameterOrIntermediate(bytes[end])) ++end;
    }
    // A sequence cut off at the end of the bytes is dropped together with its ESC, since bytes do
    // not carry over between reads.
    if (end >= bytes.size()) break;
    // For example, ESC [ 3 ~ passes "[3~" here and gives 0x53 with KEY_E0. An unknown sequence
    // still consumes all of its bytes.
    if (auto key = KeyForEscapeSequence(bytes.substr(i + 1, end - i))) keys.push_back(*key);
    i = end;
  }
  return keys;
}

TerminalKeys::~TerminalKeys() {
  // Restores the terminal only if this source's own activation entered raw mode.
  if (rawMode_) RestoreTerminal();
}

void TerminalKeys::Activate() {
  active_ = true;
  rawMode_ = EnterRawMode(fd_);
}

bool TerminalKeys::InputWaiting() const {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::optional<std::int64_t> TerminalKeys::NextDue(bool) const {
  // Until a program opens a keyboard, typed bytes are left unread in the terminal.
  if (!active_ || ended_) return std::nullopt;
  // Typed keys are due already, whatever the moment the wait compares with.
  if (InputWaiting()) return 0;
  if (clock_.is_virtual()) return std::nullopt;
  return clock_.Now() + kPollTicks;
}

void TerminalKeys::Deliver(std::int64_t, MachineKeyboard& keyboard) {
  if (!active_ || ended_ || !InputWaiting()) return;
  char bytes[64];
  ssize_t n = ::read(fd_, bytes, sizeof bytes);
  // An interrupted or would-block read is tried again at a later delivery, while zero bytes or any
  // other error end the input for good.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    ended_ = true;
    return;
  }
  for (KeyCode key : KeysForTerminalInput(std::string_view(bytes, static_cast<std::size_t>(n)))) {
    keyboard.Press(0, key);
  }
}

}  // namespace vh
