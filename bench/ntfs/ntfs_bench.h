// What the NTFS benchmarks share: timing a piece of work, a machine whose
// drives are volume images, the NTFS program's volume opened on a drive, and
// a main that ends with the tools' exit statuses.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "machine/machine_config.h"
#include "wintypes.h"

namespace vhbench {

// How long the work takes, in seconds of the steady clock.
double Seconds(const std::function<void()>& work);

// A machine's settings whose drives are these images, by letter: fixed
// volumes of 512-byte sectors.
vh::MachineConfig VolumeDrives(const std::vector<std::pair<char, std::string>>& images);

// Initialize and InitializeDefrag of the NTFS program on the drive, NTFS 3.1
// accepted (mkntfs makes it); throws std::runtime_error when either fails.
void OpenNtfsVolume(LPCWSTR drive);

// Runs the benchmark and gives main its exit status: 0 done; 2 when it
// throws std::invalid_argument (a wrong command line, the message alone on
// stderr); 1 for any other exception, its message after the name.
int RunBenchmark(const char* name, const std::function<void()>& body);

}  // namespace vhbench
