// Waiting for objects on the process's clock. On the virtual clock a wait
// that no object satisfies jumps straight to the next timed happening (a key
// press of a key script) or to its time-out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "machine/kernel_object.h"

namespace vh {

class Clock;

// Something that happens at a moment of the clock, such as a scripted key.
class TimedSource {
 public:
  virtual ~TimedSource() = default;
  // Called as each wait begins; bounded: the wait has a time-out.
  virtual void WaitBegins(bool /*bounded*/) {}
  // The clock time of the next happening, if any remain.
  virtual std::optional<std::int64_t> NextDue() const = 0;
  // Makes every happening due at or before now happen.
  virtual void Deliver(std::int64_t now) = 0;
};

// STATUS_WAIT_0 + index of the object that satisfied a wait-any, STATUS_WAIT_0
// for a satisfied wait-all, or STATUS_TIMEOUT. No time-out: wait forever.
NTSTATUS WaitForObjects(Clock& clock, const std::vector<TimedSource*>& sources,
                        const std::vector<KernelObject*>& objects, bool waitAll,
                        std::optional<std::int64_t> timeoutTicks);

}  // namespace vh
