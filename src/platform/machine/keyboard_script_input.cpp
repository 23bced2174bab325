/*
 * Reads key-script items from a file descriptor without blocking and hands them to an inner
 * ScriptKeys. Each NextDue and Deliver first drains whatever input is ready, parses every complete
 * item, and keeps a trailing incomplete item in partial_ for the next call.
 */
#include "machine/keyboard_script_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "machine/clock.h"

namespace vh {
namespace {

constexpr std::int64_t kPollTicks = 10 * 10'000;  // 10 ms

bool InputWaiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Hang-up or error counts as ready, so the read below sees the end of input and sets ended_.
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

void ScriptInputKeys::ReadItems() const {
  while (!ended_ && InputWaiting(fd_)) {
    char bytes[256];
    ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      ended_ = true;
      break;
    }
    partial_.append(bytes, static_cast<std::size_t>(n));
  }
  // At the end of input the last item needs no separator.
  if (ended_ && !partial_.empty()) partial_ += '\n';
  std::size_t start = 0;
  for (std::size_t end; (end = partial_.find_first_of(",\n", start)) != std::string::npos; start = end + 1) {
    std::string item = partial_.substr(start, end - start);
    std::string error;
    // Each item is parsed as a whole script, so an item may carry a time, as in "2s:y". An empty
    // item, as between two line breaks, parses to no keys.
    if (auto keys = ParseKeyScript(item, error)) {
      keys_.Append(*keys);
    } else {
      std::fprintf(stderr, "machine: keyboard input: %s\n", error.c_str());
    }
  }
  // Only the consumed part is removed; an unfinished item stays for the next call.
  partial_.erase(0, start);
}

std::optional<std::int64_t> ScriptInputKeys::NextDue(bool programWaitsForKey) const {
  ReadItems();
  if (auto due = keys_.NextDue(programWaitsForKey)) return due;
  // On a real clock with input still open, a wake-up 10 ms ahead makes the wait look at the input
  // again. A virtual clock gets no wake-up.
  if (ended_ || clock_.is_virtual()) return std::nullopt;
  return clock_.Now() + kPollTicks;
}

void ScriptInputKeys::Deliver(std::int64_t now, MachineKeyboard& keyboard) {
  ReadItems();
  keys_.Deliver(now, keyboard);
}

}  // namespace vh
