// The run: check the command line, the volume and the user, become the only
// instance, connect to the service, run the job, disconnect.
#include "Varnholt.h"

#include "DataIo.h"
#include "ServiceCommands.h"
#include "VarnholtTexts.h"
#include "win32/program_entry.h"

std::atomic<LONG> lJobState{JOB_NOT_CONNECTED};
WCHAR cDriveLetter = 0;
WCHAR cOptionLetter = 0;
BOOL bDebug = FALSE;
std::atomic<BOOL> bReady{FALSE};
std::atomic<BOOL> bHeartbeat{FALSE};
std::atomic<BOOL> bJobCompleted{FALSE};
std::atomic<LONG> lCtrlCWhileStarting{0};
HANDLE hInstanceSemaphore = nullptr;
BOOL bOwnInstanceSemaphore = FALSE;
BOOL bComInitialized = FALSE;
IDataObject* pVhService = nullptr;
IDataObject* pOwnDataObject = nullptr;

namespace {

// A caller tells a job the service carried out to its end from every other
// outcome: a failure, a refusal or a stop.
constexpr int kExitJobCompleted = 0;
constexpr int kExitJobNotCompleted = 1;

}  // namespace

void CleanUp() {
  if (bComInitialized) {
    ShutdownDataIo();
    CoUninitialize();
    bComInitialized = FALSE;
  }
  if (hInstanceSemaphore != nullptr) {
    if (bOwnInstanceSemaphore) ReleaseSemaphore(hInstanceSemaphore, 1, nullptr);
    CloseHandle(hInstanceSemaphore);
    hInstanceSemaphore = nullptr;
  }
}

int program::main(int argc, char* argv[]) {
  lJobState = JOB_NOT_CONNECTED;
  bDebug = FALSE;
  bJobCompleted = FALSE;
  ShowVHText(IDS_BANNER, TEXT_AS_IS);
  if (!ParseCommandLine(argc, argv) || !ValidateVolume()) return kExitJobNotCompleted;
  if (!InitializeProgram()) {
    ShowVHText(IDS_START_FAILED, TEXT_LINE);
  } else {
    BYTE connectPayload[CONNECT_PAYLOAD_BYTES] = {};
    if (!ConnectToVhService(connectPayload)) {
      ShowVHText(IDS_CONNECT_FAILED, TEXT_LINE);
    } else if (lJobState != JOB_FINISHED) {
      lJobState = JOB_ENGINE_STARTING;
      bHeartbeat = FALSE;
      lCtrlCWhileStarting = 0;
      if (bDebug) ShowVHText(IDS_REQUESTING_JOB, TEXT_AS_IS, static_cast<char>(cDriveLetter));
      RunDefragJob();
    }
    DisconnectFromVhService(connectPayload);
  }
  CleanUp();
  return bJobCompleted ? kExitJobCompleted : kExitJobNotCompleted;
}
