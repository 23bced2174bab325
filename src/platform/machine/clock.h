// The clock of a process on the machine: real, or virtual, where every delay
// and wait time-out advances the time at once. Times are in 100-ns units.
// Every thread of the process reads and advances the one time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "machine/machine_config.h"

namespace vh {

class Clock {
 public:
  // ticks of 100 ns
  static constexpr std::int64_t kTicksPerSecond = 10'000'000;

  explicit Clock(ClockKind kind);

  ClockKind kind() const { return kind_; }
  bool is_virtual() const { return kind_ == ClockKind::Virtual; }

  // Ticks since the process started.
  std::int64_t Now() const;
  // System time in ticks since 1601-01-01 UTC.
  std::int64_t SystemTime() const;
  // Sleeps (real) or advances (virtual) by the given ticks.
  void Delay(std::int64_t ticks);
  // Virtual clock only: moves the time forward to the given moment.
  void AdvanceTo(std::int64_t ticks);

 private:
  ClockKind kind_;
  std::atomic<std::int64_t> virtualNow_;
  std::int64_t systemAtStart_;
  std::chrono::steady_clock::time_point realStart_;
};

}  // namespace vh
