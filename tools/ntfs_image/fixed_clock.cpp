// libntfs-3g stamps every record it writes with the wall-clock time. The
// image maker answers the clock with one fixed moment instead, so that the
// same seed always gives the same bytes. These definitions take the place of
// the C library's for the whole program: an executable's own symbols come
// first when libntfs-3g's calls are bound. Other clocks still tell the truth.
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace {

// 2020-01-01 00:00:00 UTC.
constexpr time_t kImageTime = 1577836800;

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
  if (clock != CLOCK_REALTIME && clock != CLOCK_REALTIME_COARSE) {
    return static_cast<int>(::syscall(SYS_clock_gettime, clock, now));
  }
  now->tv_sec = kImageTime;
  now->tv_nsec = 0;
  return 0;
}

extern "C" time_t time(time_t* now) noexcept {
  if (now != nullptr) *now = kImageTime;
  return kImageTime;
}
