// The engine's hold on a running profiler and its stop, played at exact
// moments of the virtual clock from inside the profiler's own process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "VhPerf.h"
#include "machine/process.h"
#include "profiler_machine.h"
#include "win32/console_loader.h"

namespace vhtest {
namespace {

constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;

// What the engine does, and when.
class EngineScript : public vh::TimedSource {
 public:
  void At(std::int64_t when, std::function<void()> action) { steps_.push_back({when, std::move(action)}); }
  std::optional<std::int64_t> NextDue() const override {
    if (next_ >= steps_.size()) return std::nullopt;
    return steps_[next_].when;
  }
  void Deliver(std::int64_t now) override {
    while (next_ < steps_.size() && steps_[next_].when <= now) steps_[next_++].action();
  }

 private:
  struct Step {
    std::int64_t when;
    std::function<void()> action;
  };
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

class EngineEvents : public ::testing::Test {
 protected:
  EngineEvents() {
    machine_.machine().Attach(vh::ClockKind::Virtual);
    vh::Process::Current().sources().push_back(&engine_);
  }

  // The engine's own event, held by this process as the engine would hold it.
  void EngineEvent(bool signalled) {
    engineEvent_ = CreateEventW(nullptr, TRUE, signalled ? TRUE : FALSE, u"DefragEngineEvent");
    ASSERT_NE(engineEvent_, nullptr);
  }

  int RunProfiler() {
    char name[] = "VhPerf";
    char letters[] = "C";
    char* argv[] = {name, letters, nullptr};
    return program::main(2, argv);
  }

  std::int64_t Now() const { return vh::Process::Current().clock().Now(); }

  ProfilerMachine machine_{{{'C'}}};
  EngineScript engine_;
  HANDLE engineEvent_ = nullptr;
};

TEST_F(EngineEvents, AHeldProfilerWaitsBetweenReadsUntilTheEngineLetsGo) {
  EngineEvent(false);
  engine_.At(5 * kMinute, [this] { SetEvent(engineEvent_); });
  EXPECT_EQ(RunProfiler(), 0);
  EXPECT_GE(Now(), 5 * kMinute);
  EXPECT_TRUE(std::filesystem::exists(machine_.DataFile('C')));
}

TEST_F(EngineEvents, AHoldOfMoreThanTenMinutesFailsTheMeasurement) {
  EngineEvent(false);
  engine_.At(11 * kMinute, [this] { SetEvent(engineEvent_); });
  EXPECT_EQ(RunProfiler(), 1);
  EXPECT_GE(Now(), 10 * kMinute);
  EXPECT_LT(Now(), 11 * kMinute);
  EXPECT_FALSE(std::filesystem::exists(machine_.DataFile('C')));
}

TEST_F(EngineEvents, ASignalledPerformanceEventStopsARunningProfiler) {
  EngineEvent(true);
  // A whole run spaces its 2,200 reads by 25 ms: about 55 s.
  engine_.At(2 * kSecond, [] {
    HANDLE stop = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"PerformanceEngineEvent");
    ASSERT_NE(stop, nullptr);
    SetEvent(stop);
    CloseHandle(stop);
  });
  EXPECT_EQ(RunProfiler(), 1);
  EXPECT_LT(Now(), 3 * kSecond);
  EXPECT_FALSE(std::filesystem::exists(machine_.DataFile('C')));
  // The profiler's event went with it.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"PerformanceEngineEvent"), nullptr);
}

TEST_F(EngineEvents, AnEngineThatResetsItsEventAfterEachReadHoldsEveryRead) {
  EngineEvent(true);
  // An auto-reset event lets one read through per signal: the engine lets
  // one through every minute, so the first series alone takes minutes.
  CloseHandle(engineEvent_);
  engineEvent_ = CreateEventW(nullptr, FALSE, TRUE, u"DefragEngineEvent");
  for (int minute = 1; minute <= 3; ++minute) engine_.At(minute * kMinute, [this] { SetEvent(engineEvent_); });
  EXPECT_EQ(RunProfiler(), 1);
  EXPECT_GE(Now(), 3 * kMinute + 10 * kMinute);
  EXPECT_FALSE(std::filesystem::exists(machine_.DataFile('C')));
}

}  // namespace
}  // namespace vhtest
