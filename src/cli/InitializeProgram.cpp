// Start-up: the single-instance semaphore of the machine, the console
// handler, COM in the multithreaded apartment and the data exchange.
#include "DataIo.h"
#include "Varnholt.h"
#include "VarnholtTexts.h"

namespace {

constexpr const WCHAR* kInstanceSemaphore = u"VaduZaririzuvezo.Semaphore.MultiInstance";
constexpr DWORD kInstanceWaitMs = 10;

}  // namespace

BOOL InitializeProgram() {
  // An existing semaphore of this name means another instance holds it; this one will not release
  // it in CleanUp.
  hInstanceSemaphore = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, kInstanceSemaphore);
  if (hInstanceSemaphore != nullptr) {
    bOwnInstanceSemaphore = FALSE;
    ShowVHText(IDS_ALREADY_RUNNING, TEXT_LINE);
    return FALSE;
  }
  // The count is 1 of 1; the wait below takes it to 0 and marks this process as owner, so CleanUp
  // releases it.
  hInstanceSemaphore = CreateSemaphoreW(nullptr, 1, 1, kInstanceSemaphore);
  if (hInstanceSemaphore == nullptr) {
    DebugTrace("CreateSemaphore FAILED\n");
    return FALSE;
  }
  if (WaitForSingleObject(hInstanceSemaphore, kInstanceWaitMs) != WAIT_OBJECT_0) {
    DebugTrace("WaitForSingleObject FAILED\n");
    return FALSE;
  }
  bOwnInstanceSemaphore = TRUE;
  if (!SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE)) {
    DebugTrace("SetConsoleCtrlHandler FAILED\n");
    return FALSE;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    DebugTrace("CoInitializeEx FAILED\n");
    return FALSE;
  }
  // Set only after success, so CleanUp shuts down the data exchange and COM only when they were
  // started.
  bComInitialized = TRUE;
  if (!InitializeDataIo()) {
    DebugTrace("InitializeDataIo FAILED\n");
    return FALSE;
  }
  return TRUE;
}
