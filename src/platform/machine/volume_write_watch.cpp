/*
 * Turns inotify reports into a per-image generation: the changes counted for its watch plus every
 * dropped-report overflow. One instance per process holds the inotify descriptor. Each public call
 * takes the mutex and first renews the descriptor if the process id has changed. That raises the
 * epoch, so tokens made before a fork stop matching. Reports are drained only when a generation is
 * asked for, so the counts catch up at that moment.
 */
#include "machine/volume_write_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vh {
namespace {

// Every change of the file's bytes, size, links or name.
constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

VolumeWriteWatch& VolumeWriteWatch::Instance() {
  static VolumeWriteWatch watch;
  return watch;
}

VolumeWriteWatch::~VolumeWriteWatch() {
  if (fd_ >= 0) ::close(fd_);
}

// The first call also renews here, since pid_ starts at -1. If inotify_init1 fails, fd_ stays -1
// and Watch gives nothing.
void VolumeWriteWatch::RenewAfterFork() {
  const pid_t pid = ::getpid();
  if (pid == pid_) return;
  if (fd_ >= 0) ::close(fd_);
  pid_ = pid;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ++epoch_;
  watched_.clear();
}

std::optional<VolumeWriteWatch::Token> VolumeWriteWatch::Watch(const std::string& path) {
  std::lock_guard lock(mutex_);
  RenewAfterFork();
  if (fd_ < 0) return std::nullopt;
  int watch = ::inotify_add_watch(fd_, path.c_str(), kChanges);
  if (watch < 0) return std::nullopt;
  // Two paths of one file share its watch.
  ++watched_[watch].users;
  return Token{epoch_, watch};
}

void VolumeWriteWatch::Unwatch(const Token& token) {
  std::lock_guard lock(mutex_);
  RenewAfterFork();
  if (token.epoch != epoch_) return;
  auto it = watched_.find(token.watch);
  // The kernel watch is removed only when its last user unwatches; earlier calls just lower the
  // count.
  if (it == watched_.end() || --it->second.users > 0) return;
  watched_.erase(it);
  ::inotify_rm_watch(fd_, token.watch);
}

std::optional<std::uint64_t> VolumeWriteWatch::Generation(const Token& token) {
  std::lock_guard lock(mutex_);
  RenewAfterFork();
  if (token.epoch != epoch_) return std::nullopt;
  ReadReports();
  auto it = watched_.find(token.watch);
  if (it == watched_.end()) return std::nullopt;
  // Overflows are added to every image's count, so one dropped batch of reports moves all
  // generations.
  return it->second.changes + overflows_;
}

void VolumeWriteWatch::ReadReports() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking, so an empty queue ends the drain instead of waiting.
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      // Each record is the fixed header followed by len bytes of name, so the next record starts
      // after both.
      at += static_cast<ssize_t>(sizeof event + event.len);
      // Reports the kernel could not keep may have named any image.
      if (event.mask & IN_Q_OVERFLOW) {
        ++overflows_;
        continue;
      }
      auto it = watched_.find(event.wd);
      if (it != watched_.end()) ++it->second.changes;
    }
  }
}

}  // namespace vh
