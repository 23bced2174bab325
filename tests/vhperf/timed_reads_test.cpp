// The checks a timed read makes before it reads anything, on a real volume.
#include <gtest/gtest.h>

#include "VhPerf.h"
#include "machine/process.h"
#include "profiler_machine.h"

namespace vhtest {
namespace {

// These are the cluster and sector sizes passed to the reads; 2048 matches the default VolumeSpec
// cluster size.
constexpr DWORD kCluster = 2048;
constexpr DWORD kSector = 512;

struct SeriesCase {
  const char* name;
  ULONGLONG first;
  DWORD clustersPerRead;
  DWORD bufferSize;
  DWORD bufferShift;  // bytes the buffer starts after an aligned address
  ULONGLONG total;
  DWORD bytesPerCluster;
  bool accepted;
};

class TimedReads : public ::testing::TestWithParam<SeriesCase> {
 protected:
  TimedReads() {
    // Attaching this process on the virtual clock sends the Win32 calls below to the machine and
    // lets the clock be checked.
    machine_.machine().Attach(vh::ClockKind::Virtual);
    // The volume is opened without buffering, which is why the buffer's alignment is one of the
    // checks.
    volume_ = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_NO_BUFFERING, nullptr);
    // The profiler's event handles are set to null before each case.
    hPerformanceEvent = nullptr;
    hDefragEvent = nullptr;
  }
  ~TimedReads() override { CloseHandle(volume_); }

  ProfilerMachine machine_{{{'C'}}};
  HANDLE volume_;
  // 16 clusters plus one sector is 33,280 bytes, room for any read in the table even with the
  // 8-byte shift; alignas(4096) makes a shift of 0 aligned.
  alignas(4096) BYTE buffer_[16 * kCluster + kSector] = {};
};

TEST_P(TimedReads, SeriesAcceptOnlySoundArguments) {
  const SeriesCase& c = GetParam();
  ULONGLONG ticks = 99;
  BOOL done = TimeReadSeries(volume_, c.first, 1, 2, c.clustersPerRead, c.bufferSize, buffer_ + c.bufferShift,
                             c.total, c.bytesPerCluster, kSector, &ticks);
  EXPECT_EQ(done != 0, c.accepted);
  // A refused series reads nothing and waits for nothing.
  if (!c.accepted) {
    // A virtual clock still at 0 shows that no modelled read or wait took place.
    EXPECT_EQ(vh::Process::Current().clock().Now(), 0);
  }
}

// LastClusters ends exactly at 7996 + 4 = 8000 and passes, while PastTheEnd needs 8001 and fails,
// as does a first cluster equal to the total.
INSTANTIATE_TEST_SUITE_P(
    Arguments, TimedReads,
    ::testing::Values(SeriesCase{"Sound", 1, 4, 4 * kCluster, 0, 8000, kCluster, true},
                      SeriesCase{"LastClusters", 7996, 4, 4 * kCluster, 0, 8000, kCluster, true},
                      SeriesCase{"NoClusters", 1, 0, 4 * kCluster, 0, 8000, kCluster, false},
                      SeriesCase{"PastTheEnd", 7997, 4, 4 * kCluster, 0, 8000, kCluster, false},
                      SeriesCase{"FirstAtTheEnd", 8000, 1, kCluster, 0, 8000, kCluster, false},
                      SeriesCase{"MoreThanTheVolume", 0, 4, 4 * kCluster, 0, 3, kCluster, false},
                      SeriesCase{"BufferTooSmall", 1, 4, 3 * kCluster, 0, 8000, kCluster, false},
                      SeriesCase{"BufferNotWholeClusters", 1, 4, 4 * kCluster + kSector, 0, 8000, kCluster, false},
                      SeriesCase{"BufferNotAligned", 1, 4, 4 * kCluster, 8, 8000, kCluster, false},
                      SeriesCase{"ClusterTooLarge", 1, 1, 0x80000, 0, 8000, 0x80000, false},
                      SeriesCase{"NoClusterSize", 1, 1, kCluster, 0, 8000, 0, false}),
    [](const auto& test) { return std::string(test.param.name); });

// TEST_P runs every case in the suite, so the same table checks TimeSingleRead, whose arguments
// come in a different order.
TEST_P(TimedReads, SingleReadsMakeTheSameChecks) {
  const SeriesCase& c = GetParam();
  ULONGLONG ticks = 0;
  BOOL done = TimeSingleRead(volume_, c.first, c.clustersPerRead, c.bufferSize, buffer_ + c.bufferShift, &ticks,
                             c.total, c.bytesPerCluster, kSector);
  EXPECT_EQ(done != 0, c.accepted);
}

}  // namespace
}  // namespace vhtest
