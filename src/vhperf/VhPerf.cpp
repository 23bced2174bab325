// The run: take the instance event, open the engine's event, measure each
// listed drive and update its file.
#include "VhPerf.h"

#include "win32/program_entry.h"

HANDLE hPerformanceEvent = nullptr;
HANDLE hDefragEvent = nullptr;
ULONGLONG ullAccessTime = 0;
ULONGLONG ullTransferTime = 0;
ULONGLONG ullReadTimes[kReadSizes] = {};

namespace {

// At most 99 letters and the terminator.
constexpr int kDriveListChars = 100;

void CloseEvents() {
  if (hPerformanceEvent != nullptr) CloseHandle(hPerformanceEvent);
  if (hDefragEvent != nullptr) CloseHandle(hDefragEvent);
  hPerformanceEvent = nullptr;
  hDefragEvent = nullptr;
}

}  // namespace

int program::main(int argc, char* argv[]) {
  LONG lRunResult = 0;
  hPerformanceEvent = CreateEventW(nullptr, TRUE, FALSE, u"PerformanceEngineEvent");
  if (hPerformanceEvent != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    // Another profiler is running.
    CloseEvents();
    return 1;
  }
  hDefragEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"DefragEngineEvent");
  if (hDefragEvent == nullptr) lRunResult = 1;

  WCHAR cDrives[kDriveListChars] = {};
  // A list too long for the buffer is refused whole rather than cut.
  if (argc == 2 && MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, argv[1], -1, cDrives, kDriveListChars) == 0) {
    cDrives[0] = u'\0';
    lRunResult = 1;
  }
  for (int i = 0; cDrives[i] != u'\0'; ++i) {
    if (!MeasureVolume(cDrives[i], &ullTransferTime, &ullAccessTime, ullReadTimes)) {
      lRunResult = 1;
      break;
    }
    if (!UpdateDataFile(cDrives[i])) lRunResult = 1;
  }
  CloseEvents();
  return lRunResult;
}
