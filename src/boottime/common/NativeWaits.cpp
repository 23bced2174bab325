// Waiting: time-outs in seconds and pauses on the machine's clock.
#include "Native.h"

namespace {

// The native calls count time in 100-nanosecond ticks; a negative count is relative.
constexpr LONGLONG kTicksPerSecond = 10'000'000;

}  // namespace

LARGE_INTEGER SecondsFromNow(LONG seconds) {
  LARGE_INTEGER interval;
  interval.QuadPart = -seconds * kTicksPerSecond;
  return interval;
}

void DelaySeconds(LONG seconds) {
  LARGE_INTEGER interval = SecondsFromNow(seconds);
  NtDelayExecution(FALSE, &interval);
}
