#include "win32/priority.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <optional>

#include "win32/handles.h"
#include "win32/status_errors.h"

using vh::win32::FailWithError;

namespace {

DWORD g_class = NORMAL_PRIORITY_CLASS;
int g_thread = THREAD_PRIORITY_NORMAL;
std::optional<int> g_startNice;

bool ValidClass(DWORD c) {
  return c == IDLE_PRIORITY_CLASS || c == BELOW_NORMAL_PRIORITY_CLASS || c == NORMAL_PRIORITY_CLASS ||
         c == ABOVE_NORMAL_PRIORITY_CLASS || c == HIGH_PRIORITY_CLASS || c == REALTIME_PRIORITY_CLASS;
}

bool ValidThreadPriority(int p) {
  return p == THREAD_PRIORITY_IDLE || p == THREAD_PRIORITY_TIME_CRITICAL ||
         (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST);
}

// How much nicer (positive) or less nice the class and thread priority make
// the thread than it was at the start.
int NiceOffset(DWORD priorityClass, int thread) {
  int offset = 0;
  switch (priorityClass) {
    case IDLE_PRIORITY_CLASS: offset = 10; break;
    case BELOW_NORMAL_PRIORITY_CLASS: offset = 5; break;
    case ABOVE_NORMAL_PRIORITY_CLASS: offset = -5; break;
    case HIGH_PRIORITY_CLASS: offset = -10; break;
    default: break;
  }
  if (thread == THREAD_PRIORITY_IDLE) return 19;
  if (thread == THREAD_PRIORITY_TIME_CRITICAL) return -20;
  return offset - 2 * thread;
}

// The real-time class: the host's first-in first-out scheduling, the
// time-critical thread at its top. False when the host refuses it.
bool ApplyRealTime(int thread) {
  int low = sched_get_priority_min(SCHED_FIFO);
  int high = sched_get_priority_max(SCHED_FIFO);
  int level = thread == THREAD_PRIORITY_TIME_CRITICAL ? 15 : thread == THREAD_PRIORITY_IDLE ? 0 : 8 + thread;
  sched_param param{};
  param.sched_priority = low + level * (high - low) / 15;
  return sched_setscheduler(0, SCHED_FIFO, &param) == 0;
}

// Any other class: ordinary scheduling with a nice value, as far as the host
// grants it; a value it refuses leaves the thread where it is.
void ApplyOrdinary(DWORD priorityClass, int thread) {
  sched_param param{};
  sched_setscheduler(0, SCHED_OTHER, &param);
  if (!g_startNice) g_startNice = getpriority(PRIO_PROCESS, 0);
  int nice = std::clamp(*g_startNice + NiceOffset(priorityClass, thread), -20, 19);
  setpriority(PRIO_PROCESS, 0, nice);
}

void Apply() {
  if (g_class == REALTIME_PRIORITY_CLASS) {
    if (ApplyRealTime(g_thread)) return;
    g_class = HIGH_PRIORITY_CLASS;
  }
  ApplyOrdinary(g_class, g_thread);
}

}  // namespace

DWORD GetPriorityClass(HANDLE hProcess) {
  if (hProcess != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return g_class;
}

BOOL SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass) {
  if (hProcess != GetCurrentProcess()) return FailWithError(ERROR_INVALID_HANDLE);
  if (!ValidClass(dwPriorityClass)) return FailWithError(ERROR_INVALID_PARAMETER);
  g_class = dwPriorityClass;
  Apply();
  return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
  if (hThread != GetCurrentThread()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return g_thread;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
  if (hThread != GetCurrentThread()) return FailWithError(ERROR_INVALID_HANDLE);
  if (!ValidThreadPriority(nPriority)) return FailWithError(ERROR_INVALID_PARAMETER);
  g_thread = nPriority;
  Apply();
  return TRUE;
}
