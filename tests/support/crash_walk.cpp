/*
 * Runs a crash walk: at each write that WritesToStop picks, first with failing writes and then
 * with power cuts, the volume is restored and the program is rerun with the fault plan's
 * environment words. Its exit is checked, and then the volume goes to steps.sound. In the
 * sanitizer build the stops are a sample, which still keeps the first two and the last two writes.
 */
#include "crash_walk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vhtest {
namespace {

// Writes spread over a long run in the sampled walk.
constexpr std::uint64_t kSpread = 12;

void StopAt(const CrashWalkSteps& steps, vh::FaultKind kind, std::uint64_t n, std::uint64_t writes) {
  steps.restore();
  const ProgramResult stopped =
      steps.run({{"VH_FAULT_AT_WRITE", std::to_string(n)}, {"VH_FAULT", vh::FaultKindName(kind)}});
  const std::string where =
      std::string(vh::FaultKindName(kind)) + " at write " + std::to_string(n) + " of " + std::to_string(writes);
  if (kind == vh::FaultKind::Crash) {
    ASSERT_EQ(stopped.exitStatus, vh::kExitPowerCut) << where << ":\n" << stopped.out;
  } else {
    const bool ended =
        steps.goesOnPastAFailedWrite ? stopped.exitStatus == 0 || stopped.exitStatus == 1 : stopped.exitStatus == 1;
    ASSERT_TRUE(ended) << where << ": exit status " << stopped.exitStatus << "\n" << stopped.out;
    EXPECT_NE(stopped.out.find("Error #EF"), std::string::npos) << where << ":\n" << stopped.out;
  }
  ASSERT_TRUE(steps.sound(kind)) << where << ":\n" << stopped.out;
}

}  // namespace

std::vector<std::uint64_t> WritesToStop(std::uint64_t writes) {
  std::set<std::uint64_t> stops;
  for (std::uint64_t n = 1; n <= writes; ++n) {
    // For writes = 10, the edges are n = 1, 2, 9 and 10.
    const bool edge = n <= 2 || n + 2 > writes;
    if (!kSanitizerBuild || edge || (writes < 4 * (kSpread + 1) && n % 4 == 0)) stops.insert(n);
  }
  if (kSanitizerBuild && writes >= 4 * (kSpread + 1)) {
    // The offsets i % 4 keep the sample from falling on the same step of
    // every move where a run repeats a fixed pattern of writes.
    for (std::uint64_t i = 1; i <= kSpread; ++i) stops.insert(2 + (writes - 4) * i / (kSpread + 1) + i % 4);
  }
  return {stops.begin(), stops.end()};
}

void WalkEveryStop(std::uint64_t writes, const CrashWalkSteps& steps) {
  for (vh::FaultKind kind : {vh::FaultKind::Fail, vh::FaultKind::Crash}) {
    for (std::uint64_t n : WritesToStop(writes)) {
      StopAt(steps, kind, n, writes);
      // A failed ASSERT inside StopAt returns only from StopAt, so the walk has to check here to
      // stop.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace vhtest
