#include "crash_walk.h"

#include <gtest/gtest.h>

#include <set>

namespace vhtest {
namespace {

#ifdef CRASH_WALK_SAMPLED
constexpr bool kSampled = true;
#else
constexpr bool kSampled = false;
#endif

// Writes spread over a long run in the sampled walk.
constexpr std::uint64_t kSpread = 12;

}  // namespace

std::vector<std::uint64_t> WritesToStop(std::uint64_t writes) {
  std::set<std::uint64_t> stops;
  for (std::uint64_t n = 1; n <= writes; ++n) {
    const bool edge = n <= 2 || n + 2 > writes;
    if (!kSampled || edge || (writes < 4 * (kSpread + 1) && n % 4 == 0)) stops.insert(n);
  }
  if (kSampled && writes >= 4 * (kSpread + 1)) {
    // The offsets i % 4 keep the sample from falling on the same step of
    // every move where a run repeats a fixed pattern of writes.
    for (std::uint64_t i = 1; i <= kSpread; ++i) stops.insert(2 + (writes - 4) * i / (kSpread + 1) + i % 4);
  }
  return {stops.begin(), stops.end()};
}

void WalkEveryStop(std::uint64_t writes, const std::function<void(vh::FaultKind kind, std::uint64_t n)>& stop) {
  for (vh::FaultKind kind : {vh::FaultKind::Fail, vh::FaultKind::Crash}) {
    for (std::uint64_t n : WritesToStop(writes)) {
      stop(kind, n);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace vhtest
