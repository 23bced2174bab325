// How a process on the virtual clock notices what other processes of its
// machine do to shared named objects. A wait on the virtual clock jumps straight to
// its time-out when nothing in the process can end it sooner; another
// process could never get a word in. While the process holds named objects,
// this timed source lets the virtual clock run in steps of one second, and
// at each step gives the other processes a millisecond of real time, so a
// ten-minute wait on the virtual clock lasts about 0.6 s and ends early when
// another process sets the event. Short waits still cost nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/waits.h"

namespace vh {

class CrossProcessPace : public TimedSource {
 public:
  static constexpr std::int64_t kStepTicks = 10'000'000;  // 1 s of virtual time
  static constexpr int kRealPauseMicroseconds = 1000;

  static CrossProcessPace& Instance();

  // Called as holds on named objects come and go; the first one makes the
  // source one of the current process's timed sources.
  void Join();
  void Leave();

  std::optional<std::int64_t> NextDue() const override;
  void Deliver(std::int64_t now) override;

 private:
  int holders_ = 0;
  std::optional<std::int64_t> next_;
};

}  // namespace vh
