/*
 * Runs each wait as a loop: deliver the timed happenings that are due, try to satisfy the wait,
 * check the deadline, then move time on. On the virtual clock, time jumps to the earliest due
 * happening or to the deadline. On the real clock, the loop sleeps at most 10 ms, or less when the
 * deadline or a happening is nearer. Each source is told when the wait begins, before the first
 * delivery.
 */
#include "machine/waits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "machine/clock.h"

namespace vh {
namespace {

// How often a wait on the real clock looks again at its objects.
constexpr std::int64_t kPollTicks = 10 * 10'000;  // 10 ms

void DeliverDue(const std::vector<TimedSource*>& sources, std::int64_t now) {
  for (auto* s : sources) {
    if (auto due = s->NextDue(); due && *due <= now) s->Deliver(now);
  }
}

std::optional<std::int64_t> EarliestDue(const std::vector<TimedSource*>& sources) {
  std::optional<std::int64_t> earliest;
  for (auto* s : sources) {
    if (auto due = s->NextDue(); due && (!earliest || *due < *earliest)) earliest = due;
  }
  return earliest;
}

// Wait-all acquires nothing until every object is signalled, then acquires them all. Wait-any
// takes the first object, in order, that it can acquire, so the lowest index wins. For example,
// index 2 gives STATUS_WAIT_0 + 2.
std::optional<NTSTATUS> TrySatisfy(const std::vector<KernelObject*>& objects, bool waitAll) {
  if (waitAll) {
    if (!std::all_of(objects.begin(), objects.end(), [](auto* o) { return o->Signalled(); })) return std::nullopt;
    for (auto* o : objects) o->Acquire();
    return STATUS_WAIT_0;
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->TryAcquire()) return static_cast<NTSTATUS>(STATUS_WAIT_0 + static_cast<NTSTATUS>(i));
  }
  return std::nullopt;
}

}  // namespace

NTSTATUS WaitForObjects(Clock& clock, const std::vector<TimedSource*>& sources,
                        const std::vector<KernelObject*>& objects, bool waitAll,
                        std::optional<std::int64_t> timeoutTicks) {
  std::optional<std::int64_t> deadline;
  // A negative time-out counts as zero: the objects are checked once, and then the wait times out.
  if (timeoutTicks) deadline = clock.Now() + std::max<std::int64_t>(0, *timeoutTicks);
  for (auto* s : sources) s->WaitBegins(timeoutTicks.has_value());
  for (;;) {
    DeliverDue(sources, clock.Now());
    if (auto satisfied = TrySatisfy(objects, waitAll)) return *satisfied;
    if (deadline && clock.Now() >= *deadline) return STATUS_TIMEOUT;
    if (clock.is_virtual()) {
      auto next = EarliestDue(sources);
      // A happening later than the deadline is not jumped to. The clock goes to the deadline
      // instead, and the next pass returns STATUS_TIMEOUT unless something is satisfied.
      if (next && (!deadline || *next <= *deadline)) {
        clock.AdvanceTo(*next);
      } else if (deadline) {
        clock.AdvanceTo(*deadline);
      } else {
        // Nothing can ever signal these objects: on the real system the
        // process would hang for good. End it with a clear message instead.
        std::fputs("machine: a wait without time-out can never end on the virtual clock\n", stderr);
        std::exit(3);
      }
      continue;
    }
    std::int64_t step = kPollTicks;
    if (deadline) step = std::min(step, *deadline - clock.Now());
    if (auto next = EarliestDue(sources)) step = std::min(step, std::max<std::int64_t>(0, *next - clock.Now()));
    // The step is at least 1 tick, so a deadline already reached never gives a zero delay. For
    // example, with a deadline 3 ticks away and a happening 50,000 ticks away, the step is 3.
    clock.Delay(std::max<std::int64_t>(step, 1));
  }
}

}  // namespace vh
