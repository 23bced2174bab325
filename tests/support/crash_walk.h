// A crash walk: a run that the machine's fault plan stops at one volume write
// after another, once with a write that fails and once with a power cut
// before it, each stop followed by the test's checks of the volume.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "machine/volume_write_faults.h"

namespace vhtest {

// The writes at which a walk stops a run of `writes` writes: every one of
// them. The sanitizer build, where each of a walk's processes runs many times
// slower, stops at a sample: the first two, the last two and, between them,
// every fourth write or, for long runs, a dozen spread over the whole run.
std::vector<std::uint64_t> WritesToStop(std::uint64_t writes);

// Calls `stop` for both fault kinds at each of WritesToStop(writes), and ends
// the walk at the first fatal failure of the test.
void WalkEveryStop(std::uint64_t writes, const std::function<void(vh::FaultKind kind, std::uint64_t n)>& stop);

}  // namespace vhtest
