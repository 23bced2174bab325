/*
 * Keeps a process's time in 100-ns ticks: a real clock measures steady elapsed time since
 * construction, while a virtual clock is an atomic counter that only Delay and AdvanceTo move.
 * System time is the host's time at construction plus Now(), so on a virtual clock it advances
 * only with virtual time.
 */
#include "machine/clock.h"

#include <thread>

namespace vh {
namespace {

// Ticks between 1601-01-01 and the Unix epoch.
constexpr std::int64_t kEpochDelta = 116444736000000000LL;

std::int64_t HostSystemTime() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds since the Unix epoch become ticks by dividing by 100, so one second after it gives
  // 10,000,000 plus kEpochDelta.
  return kEpochDelta + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

}  // namespace

Clock::Clock(ClockKind kind)
    : kind_(kind),
      virtualNow_(0),
      systemAtStart_(HostSystemTime()),
      realStart_(std::chrono::steady_clock::now()) {}

std::int64_t Clock::Now() const {
  if (is_virtual()) return virtualNow_;
  auto elapsed = std::chrono::steady_clock::now() - realStart_;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
}

std::int64_t Clock::SystemTime() const { return systemAtStart_ + Now(); }

void Clock::Delay(std::int64_t ticks) {
  if (ticks <= 0) return;
  if (is_virtual()) {
    virtualNow_.fetch_add(ticks);
  } else {
    std::this_thread::sleep_for(std::chrono::nanoseconds(ticks * 100));
  }
}

void Clock::AdvanceTo(std::int64_t ticks) {
  if (!is_virtual()) return;
  std::int64_t now = virtualNow_.load();
  // Another thread may have moved the time on meanwhile; it never goes back.
  while (ticks > now && !virtualNow_.compare_exchange_weak(now, ticks)) {
  }
}

}  // namespace vh
