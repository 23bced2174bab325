/*
 * Implements the helpers the NTFS benchmarks share: Seconds times a callable on the steady clock,
 * VolumeDrives makes each letter-and-image pair a fixed volume drive of 512-byte sectors,
 * OpenNtfsVolume initializes the program with NTFS 3.1 accepted, and RunBenchmark turns the body's
 * exceptions into exit statuses.
 */
#include "ntfs_bench.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "RunOptions.h"
#include "offntfs.h"

namespace vhbench {

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

vh::MachineConfig VolumeDrives(const std::vector<std::pair<char, std::string>>& images) {
  vh::MachineConfig config;
  for (const auto& [letter, image] : images) {
    config.drives.push_back(vh::Drive{letter, vh::DriveKind::Volume, image, vh::DriveType::Fixed, 512});
  }
  return config;
}

void OpenNtfsVolume(LPCWSTR drive) {
  bAcceptNtfs3 = TRUE;
  if (!Initialize(drive) || !InitializeDefrag()) throw std::runtime_error("the volume did not initialize");
}

int RunBenchmark(const char* name, const std::function<void()>& body) {
  try {
    body();
    return 0;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace vhbench
