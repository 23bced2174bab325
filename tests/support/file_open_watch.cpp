/*
 * Opens a non-blocking inotify instance that watches the path for IN_CLOSE_WRITE. OpenedForWriting
 * drains every queued event, and the destructor closes the descriptor.
 */
#include "file_open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vhtest {

FileOpenWatch::FileOpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0 || ::inotify_add_watch(fd_, path.c_str(), IN_CLOSE_WRITE) < 0) {
    // errno is copied before close, which may change it.
    std::string reason = std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot watch " + path + ": " + reason);
  }
}

FileOpenWatch::~FileOpenWatch() { ::close(fd_); }

bool FileOpenWatch::OpenedForWriting() {
  bool opened = false;
  alignas(inotify_event) char events[4096];
  for (;;) {
    ssize_t n = ::read(fd_, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      // A queue overflow counts as opened, since the lost events may have held one.
      if ((event->mask & (IN_CLOSE_WRITE | IN_Q_OVERFLOW)) != 0) opened = true;
      // Each event is followed by len bytes of name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return opened;
}

}  // namespace vhtest
