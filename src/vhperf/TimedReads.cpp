// TimeReadSeries and TimeSingleRead: reads timed by the performance counter
// at real-time priority.
#include "VhPerf.h"

namespace {

constexpr DWORD kMaxBytesPerCluster = 0x40000;  // 256 KB
constexpr DWORD kSpacingWait = 25;              // ms on "PerformanceEngineEvent" after each read
constexpr DWORD kHoldWait = 600'000;            // ms on "DefragEngineEvent": 10 minutes

struct SAVED_PRIORITY {
  DWORD dwClass;
  int iThread;
};

// Raises the process to the real-time class and the thread to time-critical.
// What was raised is lowered again when the other one cannot be.
BOOL RaisePriority(SAVED_PRIORITY* pSaved) {
  pSaved->dwClass = GetPriorityClass(GetCurrentProcess());
  pSaved->iThread = GetThreadPriority(GetCurrentThread());
  if (!SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS)) return FALSE;
  if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL)) {
    SetPriorityClass(GetCurrentProcess(), pSaved->dwClass);
    return FALSE;
  }
  return TRUE;
}

BOOL RestorePriority(const SAVED_PRIORITY& saved) {
  BOOL bClass = SetPriorityClass(GetCurrentProcess(), saved.dwClass);
  BOOL bThread = SetThreadPriority(GetCurrentThread(), saved.iThread);
  return bClass && bThread;
}

// The checks both kinds of timed read make before reading anything. Only
// the first read is checked against the end of the volume.
BOOL ArgumentsValid(HANDLE hVolume, ULONGLONG ullFirstCluster, DWORD dwClustersPerRead, DWORD dwBufferSize,
                    LPVOID pBuffer, ULONGLONG ullTotalClusters, DWORD dwBytesPerCluster, DWORD dwBytesPerSector) {
  if (hVolume == nullptr || hVolume == INVALID_HANDLE_VALUE) return FALSE;
  if (dwClustersPerRead < 1) return FALSE;
  if (ullFirstCluster > ullTotalClusters) return FALSE;
  // first + n - 1 <= total - 1, without overflow.
  if (ullTotalClusters < dwClustersPerRead || ullFirstCluster > ullTotalClusters - dwClustersPerRead) return FALSE;
  if (dwBytesPerCluster < 1 || dwBytesPerCluster > kMaxBytesPerCluster) return FALSE;
  if (pBuffer == nullptr || dwBytesPerSector == 0 || reinterpret_cast<ULONG_PTR>(pBuffer) % dwBytesPerSector != 0) {
    return FALSE;
  }
  if (dwBufferSize < static_cast<ULONGLONG>(dwClustersPerRead) * dwBytesPerCluster) return FALSE;
  return dwBufferSize % dwBytesPerCluster == 0;
}

ULONGLONG Counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<ULONGLONG>(now.QuadPart);
}

OVERLAPPED AtCluster(ULONGLONG ullCluster, DWORD dwBytesPerCluster) {
  OVERLAPPED overlapped{};
  const ULONGLONG ullOffset = ullCluster * dwBytesPerCluster;
  overlapped.Offset = static_cast<DWORD>(ullOffset);
  overlapped.OffsetHigh = static_cast<DWORD>(ullOffset >> 32);
  return overlapped;
}

}  // namespace

BOOL TimeReadSeries(HANDLE hVolume, ULONGLONG ullFirstCluster, ULONGLONG ullStride, DWORD dwCount,
                    DWORD dwClustersPerRead, DWORD dwBufferSize, LPVOID pBuffer, ULONGLONG ullTotalClusters,
                    DWORD dwBytesPerCluster, DWORD dwBytesPerSector, ULONGLONG* pullTicks) {
  *pullTicks = 0;
  if (!ArgumentsValid(hVolume, ullFirstCluster, dwClustersPerRead, dwBufferSize, pBuffer, ullTotalClusters,
                      dwBytesPerCluster, dwBytesPerSector)) {
    return FALSE;
  }
  SAVED_PRIORITY saved;
  if (!RaisePriority(&saved)) return FALSE;

  BOOL bStopped = FALSE;
  ULONGLONG ullCluster = ullFirstCluster;
  const DWORD dwReadBytes = dwClustersPerRead * dwBytesPerCluster;
  for (DWORD i = 0; i < dwCount; ++i) {
    OVERLAPPED overlapped = AtCluster(ullCluster, dwBytesPerCluster);
    DWORD dwRead = 0;
    const ULONGLONG ullStart = Counter();
    // Not examined: a read that runs past the end of the volume still counts.
    ReadFile(hVolume, pBuffer, dwReadBytes, &dwRead, &overlapped);
    ullCluster += ullStride;
    *pullTicks += Counter() - ullStart;

    if (WaitForSingleObject(hPerformanceEvent, kSpacingWait) == WAIT_OBJECT_0) {
      bStopped = TRUE;
      break;
    }
    if (WaitForSingleObject(hDefragEvent, kHoldWait) == WAIT_TIMEOUT) {
      bStopped = TRUE;
      break;
    }
  }
  return RestorePriority(saved) && !bStopped;
}

BOOL TimeSingleRead(HANDLE hVolume, ULONGLONG ullFirstCluster, DWORD dwClusters, DWORD dwBufferSize,
                    LPVOID pBuffer, ULONGLONG* pullTicks, ULONGLONG ullTotalClusters, DWORD dwBytesPerCluster,
                    DWORD dwBytesPerSector) {
  *pullTicks = 0;
  if (ullFirstCluster >= ullTotalClusters ||
      !ArgumentsValid(hVolume, ullFirstCluster, dwClusters, dwBufferSize, pBuffer, ullTotalClusters,
                      dwBytesPerCluster, dwBytesPerSector)) {
    return FALSE;
  }
  SAVED_PRIORITY saved;
  if (!RaisePriority(&saved)) return FALSE;
  OVERLAPPED overlapped = AtCluster(ullFirstCluster, dwBytesPerCluster);
  DWORD dwRead = 0;
  const ULONGLONG ullStart = Counter();
  const BOOL bRead = ReadFile(hVolume, pBuffer, dwClusters * dwBytesPerCluster, &dwRead, &overlapped);
  *pullTicks = Counter() - ullStart;
  const BOOL bRestored = RestorePriority(saved);
  return bRestored && bRead && dwRead == dwBufferSize;
}
