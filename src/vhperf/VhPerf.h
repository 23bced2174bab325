// VhPerf, the disk performance profiler: times raw reads on the volumes named
// on its command line and keeps the results in one volume performance file
// per volume for the product's engine, which can stop the profiler or hold
// it between reads through two named events. The result is the exit code.
#pragma once

#include "win32/win32api.h"

// ---- Run state. ----
// "PerformanceEngineEvent", made by the profiler: its single-instance marker
// and the engine's way to stop it.
extern HANDLE hPerformanceEvent;
// "DefragEngineEvent", made by the engine: reset, it holds the profiler
// between reads. Null when the engine has none.
extern HANDLE hDefragEvent;

// The measurement of the drive being processed, in microseconds.
inline constexpr int kReadSizes = 8;  // reads of 1, 2, 4, ... 128 clusters
extern ULONGLONG ullAccessTime;
extern ULONGLONG ullTransferTime;
extern ULONGLONG ullReadTimes[kReadSizes];

// One character in upper case, by the system's case table.
inline WCHAR UpperChar(WCHAR c) {
  return static_cast<WCHAR>(
      reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c)))));
}

// ---- Measurement. ----
// Opens the volume of the drive and runs the scattered, sequential and size
// steps; every result or none.
BOOL MeasureVolume(WCHAR cDrive, ULONGLONG* pullTransferTime, ULONGLONG* pullAccessTime, ULONGLONG* pullReadTimes);
// count reads of clustersPerRead clusters each, stride clusters apart from
// firstCluster; the ticks of the reads alone are added up in *pullTicks.
BOOL TimeReadSeries(HANDLE hVolume, ULONGLONG ullFirstCluster, ULONGLONG ullStride, DWORD dwCount,
                    DWORD dwClustersPerRead, DWORD dwBufferSize, LPVOID pBuffer, ULONGLONG ullTotalClusters,
                    DWORD dwBytesPerCluster, DWORD dwBytesPerSector, ULONGLONG* pullTicks);
// One timed read of dwClusters clusters at ullFirstCluster.
BOOL TimeSingleRead(HANDLE hVolume, ULONGLONG ullFirstCluster, DWORD dwClusters, DWORD dwBufferSize,
                    LPVOID pBuffer, ULONGLONG* pullTicks, ULONGLONG ullTotalClusters, DWORD dwBytesPerCluster,
                    DWORD dwBytesPerSector);

// ---- Volume performance files. ----
// Brings the drive's file up to date with the measurement in the run state.
BOOL UpdateDataFile(WCHAR cDrive);
// The file's name (empty when it cannot be built); whether the file exists.
inline constexpr DWORD kMaxFileName = 260;
BOOL BuildDataFileName(WCHAR cDrive, LPWSTR cFileName);
BOOL IsPRDataFilePresent(LPCWSTR cFileName);
// A new file with the default times, for an eligible volume only.
BOOL CreateDataFile(LPCWSTR cFileName, WCHAR cDrive);
// The validated file in a new movable block, or null; a file whose header
// is wrong is deleted.
HGLOBAL LoadDataFile(LPCWSTR cFileName, DWORD* pdwSize);

struct VOLUME_FACTS {
  UINT uDriveType;
  WCHAR cLabel[50];
  WCHAR cFileSystem[20];
  ULONGLONG ullVolumeBytes;
};
// What a new file records about the volume; FALSE when the volume is not
// eligible for a file (not a local disk, a floppy, another file system).
BOOL GetVolumeFacts(LPCWSTR cRoot, VOLUME_FACTS* pFacts);
