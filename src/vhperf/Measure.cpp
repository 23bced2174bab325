// MeasureVolume: the three timed steps on one volume.
#include "VhPerf.h"

namespace {

constexpr DWORD kMaxSamples = 200;
constexpr ULONGLONG kSequentialCap = 0x3000000;  // 48 MB
constexpr DWORD kBufferClusters = 256;
constexpr ULONGLONG kMicroseconds = 1'000'000;

struct VOLUME_GEOMETRY {
  DWORD dwBytesPerSector;
  DWORD dwBytesPerCluster;
  ULONGLONG ullTotalClusters;
};

BOOL GetGeometry(WCHAR cDrive, VOLUME_GEOMETRY* pGeometry) {
  WCHAR cRoot[] = u"\\\\.\\X:\\";
  cRoot[4] = cDrive;
  DWORD dwSectorsPerCluster = 0, dwBytesPerSector = 0, dwFreeClusters = 0, dwTotalClusters = 0;
  if (!GetDiskFreeSpaceW(cRoot, &dwSectorsPerCluster, &dwBytesPerSector, &dwFreeClusters, &dwTotalClusters)) {
    return FALSE;
  }
  ULONGLONG ullBytesPerCluster = static_cast<ULONGLONG>(dwSectorsPerCluster) * dwBytesPerSector;
  // A cluster size that does not fit 32 bits fails the series checks later
  // in any case; a zero sector size could not align the buffer.
  if (dwBytesPerSector == 0 || ullBytesPerCluster > 0xFFFFFFFFu) return FALSE;
  pGeometry->dwBytesPerSector = dwBytesPerSector;
  pGeometry->dwBytesPerCluster = static_cast<DWORD>(ullBytesPerCluster);
  pGeometry->ullTotalClusters = dwTotalClusters;
  return TRUE;
}

// The three steps, on an open volume and a sector-aligned buffer of 256 clusters.
BOOL TimeSteps(HANDLE hVolume, const VOLUME_GEOMETRY& geometry, LPVOID pBuffer, ULONGLONG* pullTransferTime,
               ULONGLONG* pullAccessTime, ULONGLONG* pullReadTimes) {
  const DWORD B = geometry.dwBytesPerCluster;
  const ULONGLONG ullTotal = geometry.ullTotalClusters;
  const DWORD N = static_cast<DWORD>(ullTotal < kMaxSamples ? ullTotal : kMaxSamples);
  const ULONGLONG S = ullTotal / N;

  // Scattered: N one-cluster reads across the volume.
  ULONGLONG T1 = 0;
  FlushFileBuffers(hVolume);
  if (!TimeReadSeries(hVolume, 1, S, N, 1, N * B, pBuffer, ullTotal, B, geometry.dwBytesPerSector, &T1)) {
    return FALSE;
  }

  // Sequential: one read of N clusters, at most 48 MB. The capped length is
  // kept a whole number of clusters so that the read and its check agree.
  DWORD M = N;
  ULONGLONG L = static_cast<ULONGLONG>(N) * B;
  if (L > kSequentialCap) {
    M = static_cast<DWORD>(kSequentialCap / B);
    L = static_cast<ULONGLONG>(M) * B;
  }
  ULONGLONG T2 = 0;
  FlushFileBuffers(hVolume);
  if (!TimeSingleRead(hVolume, 1, M, static_cast<DWORD>(L), pBuffer, &T2, ullTotal, B, geometry.dwBytesPerSector)) {
    return FALSE;
  }

  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return FALSE;
  const auto F = static_cast<ULONGLONG>(frequency.QuadPart);
  const ULONGLONG R = T1 / N;
  const ULONGLONG P = M != 0 ? T2 / M : 0;
  *pullTransferTime = P * kMicroseconds / F;
  // A cluster read in sequence can take longer than a single scattered read
  // on a fast device; the access time is then none, not a wrapped-around value.
  *pullAccessTime = R > P ? (R - P) * kMicroseconds / F : 0;

  // Sizes: N reads each of 1, 2, 4, ... 256 clusters; the last must work but
  // is not kept.
  for (DWORD k = 0; k <= kReadSizes; ++k) {
    const DWORD dwSize = 1u << k;
    ULONGLONG Tk = 0;
    FlushFileBuffers(hVolume);
    if (!TimeReadSeries(hVolume, 1, S, N, dwSize, dwSize * B, pBuffer, ullTotal, B, geometry.dwBytesPerSector, &Tk)) {
      return FALSE;
    }
    if (k < kReadSizes) pullReadTimes[k] = (Tk * kMicroseconds / F) / N;
  }
  return TRUE;
}

}  // namespace

BOOL MeasureVolume(WCHAR cDrive, ULONGLONG* pullTransferTime, ULONGLONG* pullAccessTime, ULONGLONG* pullReadTimes) {
  WCHAR cVolume[] = u"\\\\.\\X:";
  cVolume[4] = cDrive;
  HANDLE hVolume = CreateFileW(cVolume, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  if (hVolume == INVALID_HANDLE_VALUE) return FALSE;

  BOOL bMeasured = FALSE;
  VOLUME_GEOMETRY geometry{};
  if (GetGeometry(cDrive, &geometry) && geometry.ullTotalClusters != 0) {
    const ULONGLONG ullBlockBytes =
        static_cast<ULONGLONG>(kBufferClusters) * geometry.dwBytesPerCluster + geometry.dwBytesPerSector;
    HGLOBAL hBuffer = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(ullBlockBytes));
    if (hBuffer != nullptr) {
      auto address = reinterpret_cast<ULONG_PTR>(GlobalLock(hBuffer));
      const ULONG_PTR sector = geometry.dwBytesPerSector;
      LPVOID pBuffer = reinterpret_cast<LPVOID>((address + sector - 1) / sector * sector);
      // Results go to the caller only when every step worked.
      ULONGLONG ullTransfer = 0, ullAccess = 0, ullTimes[kReadSizes] = {};
      bMeasured = TimeSteps(hVolume, geometry, pBuffer, &ullTransfer, &ullAccess, ullTimes);
      if (bMeasured) {
        *pullTransferTime = ullTransfer;
        *pullAccessTime = ullAccess;
        for (int k = 0; k < kReadSizes; ++k) pullReadTimes[k] = ullTimes[k];
      }
      GlobalFree(hBuffer);
    }
  }
  CloseHandle(hVolume);
  return bMeasured;
}
