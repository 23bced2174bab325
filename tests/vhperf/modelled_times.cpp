#include "modelled_times.h"

#include <algorithm>
#include <filesystem>

namespace vhtest {
namespace {

constexpr std::uint64_t kFrequency = 10'000'000;  // the performance counter: 100-ns ticks
constexpr std::uint64_t kTicksPerMicrosecond = 10;
constexpr std::uint64_t kMaxSamples = 200;
constexpr std::uint64_t kSequentialCap = 50'331'648;
constexpr std::uint64_t kMicroseconds = 1'000'000;

struct Drive {
  std::uint64_t accessMicroseconds;
  std::uint64_t bytesPerSecond;
  std::uint64_t deviceBytes;  // the image: a read that runs past it is cut short

  // Ticks of one read: the access time, and the transfer of the bytes that
  // lie on the device.
  std::uint64_t ReadTicks(std::uint64_t offset, std::uint64_t length) const {
    const std::uint64_t bytes = std::min(length, deviceBytes - offset);
    return accessMicroseconds * kTicksPerMicrosecond + (bytesPerSecond == 0 ? 0 : bytes * kFrequency / bytesPerSecond);
  }
};

}  // namespace

StoredTimes StoredTimesOf(const std::string& record) {
  StoredTimes times{};
  for (std::size_t i = 0; i < times.size(); ++i) times[i] = Word64(record, 288 + 8 * i);
  return times;
}

StoredTimes ExpectedTimes(const VolumeSpec& volume, const std::string& image) {
  const Drive drive{volume.accessMicroseconds, volume.transferBytesPerSecond, std::filesystem::file_size(image)};
  const std::uint64_t B = volume.clusterBytes;
  const std::uint64_t total = ExpectedVolumeBytes(image, volume.kind) / B;
  const std::uint64_t N = std::min(kMaxSamples, total);
  const std::uint64_t S = total / N;
  // N reads of n clusters each, at clusters 1, 1 + S, 1 + 2S, ...
  auto series = [&](std::uint64_t n) {
    std::uint64_t ticks = 0;
    for (std::uint64_t i = 0; i < N; ++i) ticks += drive.ReadTicks((1 + i * S) * B, n * B);
    return ticks;
  };

  const std::uint64_t T1 = series(1);
  std::uint64_t M = N;
  std::uint64_t L = N * B;
  if (L > kSequentialCap) {
    L = kSequentialCap;
    M = kSequentialCap / B;
  }
  const std::uint64_t T2 = drive.ReadTicks(B, L);
  const std::uint64_t R = T1 / N;
  const std::uint64_t P = T2 / M;

  StoredTimes times{};
  times[0] = (R - P) * kMicroseconds / kFrequency;
  times[1] = P * kMicroseconds / kFrequency;
  for (std::size_t k = 0; k < 8; ++k) times[2 + k] = (series(std::uint64_t{1} << k) * kMicroseconds / kFrequency) / N;
  return times;
}

}  // namespace vhtest
