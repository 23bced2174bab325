/*
 * Serves the performance counter and local time from the process clock: the counter is the clock's
 * raw tick count with the clock's tick rate as its frequency, and local time turns the clock's
 * 1601-based system time into Unix seconds and breaks them down in the host time zone.
 */
#include "win32/timing.h"

#include <ctime>

#include "machine/process.h"
#include "win32/status_errors.h"

namespace {

// The frequency must be the tick rate of Now(), because QueryPerformanceCounter returns Now()
// unscaled.
constexpr LONGLONG kFrequency = vh::Clock::kTicksPerSecond;
// 100-ns ticks between 1601-01-01 and 1970-01-01.
constexpr LONGLONG kUnixEpochTicks = 116444736000000000LL;

}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  if (lpPerformanceCount == nullptr) return vh::win32::FailWithError(ERROR_INVALID_PARAMETER);
  lpPerformanceCount->QuadPart = vh::Process::Current().clock().Now();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  if (lpFrequency == nullptr) return vh::win32::FailWithError(ERROR_INVALID_PARAMETER);
  lpFrequency->QuadPart = kFrequency;
  return TRUE;
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  // Subtracting the epoch offset turns 100-ns ticks since 1601 into 100-ns ticks since 1970.
  LONGLONG ticks = vh::Process::Current().clock().SystemTime() - kUnixEpochTicks;
  std::time_t seconds = static_cast<std::time_t>(ticks / 10'000'000);
  std::tm local{};
  // localtime_r applies the host's time-zone rules; its result is not checked.
  localtime_r(&seconds, &local);
  lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
  lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
  lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
  lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
  lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
  lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec);
  // Here ticks / 10'000 is whole milliseconds since 1970, and the remainder modulo 1000 is the
  // part below one second.
  lpSystemTime->wMilliseconds = static_cast<WORD>((ticks / 10'000) % 1000);
}
