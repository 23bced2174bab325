// Time in the console facade. The performance counter is the process's
// clock: the host's monotonic time on the real clock; on the virtual clock
// the modelled time of what the process did (its waits and the drives' read
// times), so what a program measures is exact. Local time follows the same clock.
#pragma once

#include "wintypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// Ticks of 100 ns: the frequency is 10,000,000.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
