// A crash walk: a run that the machine's fault plan stops at one volume write
// after another, once with a write that fails and once with a power cut
// before it, each stop followed by the test's checks of the volume.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "machine/volume_write_faults.h"
#include "run_program.h"

namespace vhtest {

// The sanitizer build, as the compiler itself says: its walks stop at fewer writes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The writes at which a walk stops a run of `writes` writes: every one of
// them. The sanitizer build, where each of a walk's processes runs many times
// slower, stops at a sample: the first two, the last two and, between them,
// every fourth write or, for long runs, a dozen spread over the whole run.
std::vector<std::uint64_t> WritesToStop(std::uint64_t writes);

// What a walk does at each stop; `sound` is the file system's own check.
struct CrashWalkSteps {
  // Puts the volume back as it was before the run.
  std::function<void()> restore;
  // Runs the program with these words added to its environment.
  std::function<ProgramResult(std::map<std::string, std::string> env)> run;
  // Whether the volume is sound after a run stopped by this kind of fault.
  std::function<::testing::AssertionResult(vh::FaultKind kind)> sound;
  // A failed write ends the run with exit status 1, unless the program goes
  // on past a failed write it reports (0 or 1 then).
  bool goesOnPastAFailedWrite = false;
};

// For both fault kinds at each of WritesToStop(writes): restores the volume,
// runs the program stopped at that write, expects a power cut's exit status
// after a power cut and an "Error #EF" report after a failed write, then asks
// `sound`. Ends the walk at the first fatal failure of the test.
void WalkEveryStop(std::uint64_t writes, const CrashWalkSteps& steps);

}  // namespace vhtest
