// Time in the console facade. The performance counter always runs on the
// host's monotonic clock in real time: the virtual clock speeds up waits,
// never what a program measures. Local time follows the process's clock.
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
