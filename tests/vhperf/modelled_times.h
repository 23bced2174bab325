// The ten times a measurement must store for a volume whose drive models its
// reads (an access time per read, a transfer rate), worked out here from the
// measurement's own arithmetic: which reads it makes, at which offsets and of
// which lengths, what each costs on the virtual clock, and how the tick totals
// become microseconds. Nothing here calls the profiler.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "profiler_machine.h"

namespace vhtest {

// In file order: access time (288), transfer time (296), the eight times per
// read for 1 to 128 clusters (304).
using StoredTimes = std::array<std::uint64_t, 10>;

StoredTimes StoredTimesOf(const std::string& record);

// What a run of the profiler stores for the volume that `volume` describes,
// whose image is the file given.
StoredTimes ExpectedTimes(const VolumeSpec& volume, const std::string& image);

}  // namespace vhtest
