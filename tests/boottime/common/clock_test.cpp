/*
 * Checks that time in the runtime is virtual: delays and wait timeouts move the clock by exactly
 * their length at once, and a timed source pushed onto the process's sources ends a wait at its
 * due moment. VirtualClock adds two helpers. Now reads the system time in 100-nanosecond ticks.
 * Relative turns seconds into the negative relative form that the NT delay and wait calls take.
 * Each test reads Now before and after its calls and compares the difference.
 */
#include "machine/process.h"
#include "runtime_fixture.h"

namespace {

using vhtest::RuntimeTest;

class VirtualClock : public RuntimeTest {
 protected:
  static LONGLONG Now() {
    LARGE_INTEGER now;
    NtQuerySystemTime(&now);
    return now.QuadPart;
  }
  static LARGE_INTEGER Relative(LONGLONG seconds) {
    LARGE_INTEGER t;
    // Negative means relative to now; 30 seconds becomes -300,000,000 ticks.
    t.QuadPart = -seconds * 10'000'000;
    return t;
  }
};

TEST_F(VirtualClock, DelaysAdvanceTimeAtOnce) {
  LONGLONG start = Now();
  LARGE_INTEGER thirty = Relative(30);
  EXPECT_EQ(NtDelayExecution(0, &thirty), STATUS_SUCCESS);
  EXPECT_EQ(Now() - start, 30LL * 10'000'000);
}

TEST_F(VirtualClock, WaitsTimeOutOrFindTheirEvent) {
  HANDLE events[2] = {};
  ASSERT_EQ(NtCreateEvent(&events[0], EVENT_ALL_ACCESS, nullptr, SynchronizationEvent, 0), STATUS_SUCCESS);
  ASSERT_EQ(NtCreateEvent(&events[1], EVENT_ALL_ACCESS, nullptr, NotificationEvent, 0), STATUS_SUCCESS);
  // Each of the three waits below that times out adds exactly 10 s, so the total at the end is 30
  // s; waits satisfied by an already signalled event add nothing.
  LONGLONG start = Now();
  LARGE_INTEGER ten = Relative(10);
  EXPECT_EQ(NtWaitForSingleObject(events[0], 0, &ten), STATUS_TIMEOUT);
  EXPECT_EQ(Now() - start, 10LL * 10'000'000);

  NtSetEvent(events[1], nullptr);
  // Only the notification event is set, so WaitAny reports index 1 without waiting.
  EXPECT_EQ(NtWaitForMultipleObjects(2, events, WaitAny, 0, &ten), STATUS_WAIT_0 + 1);
  // A notification event stays signalled; a synchronization event resets when it satisfies a wait.
  EXPECT_EQ(NtWaitForSingleObject(events[1], 0, &ten), STATUS_WAIT_0);
  NtSetEvent(events[0], nullptr);
  // WaitAll consumes the synchronization event, so the next wait on it times out, while the
  // notification event stays set until NtClearEvent.
  EXPECT_EQ(NtWaitForMultipleObjects(2, events, WaitAll, 0, &ten), STATUS_WAIT_0);
  EXPECT_EQ(NtWaitForSingleObject(events[0], 0, &ten), STATUS_TIMEOUT);
  NtClearEvent(events[1]);
  EXPECT_EQ(NtWaitForSingleObject(events[1], 0, &ten), STATUS_TIMEOUT);
  EXPECT_EQ(Now() - start, 30LL * 10'000'000);
  // A handle value that was never created fails at once, without using up the timeout.
  EXPECT_EQ(NtWaitForSingleObject(reinterpret_cast<HANDLE>(0x7FF0), 0, &ten), STATUS_INVALID_HANDLE);
}

// A happening on the clock, such as a key press of a key script.
class ScriptedSignal : public vh::TimedSource {
 public:
  ScriptedSignal(std::int64_t due, HANDLE event) : due_(due), event_(event) {}
  // Reports its due time until Deliver has run and then nothing, so the signal fires only once.
  std::optional<std::int64_t> NextDue() const override {
    return done_ ? std::nullopt : std::optional<std::int64_t>(due_);
  }
  void Deliver(std::int64_t) override {
    done_ = true;
    NtSetEvent(event_, nullptr);
  }

 private:
  std::int64_t due_;
  HANDLE event_;
  bool done_ = false;
};

TEST_F(VirtualClock, TimedHappeningsEndWaitsAtTheirMoment) {
  HANDLE event = nullptr;
  NtCreateEvent(&event, EVENT_ALL_ACCESS, nullptr, SynchronizationEvent, 0);
  ScriptedSignal twoSeconds(2 * vh::Clock::kTicksPerSecond, event);
  vh::Process::Current().sources().push_back(&twoSeconds);
  LONGLONG start = Now();
  LARGE_INTEGER ten = Relative(10);
  EXPECT_EQ(NtWaitForSingleObject(event, 0, &ten), STATUS_WAIT_0);
  EXPECT_EQ(Now() - start, 2LL * 10'000'000);
  // twoSeconds is a local, so it is taken off the process's sources before the test ends.
  vh::Process::Current().sources().clear();
}

}  // namespace
