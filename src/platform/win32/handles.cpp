#include "win32/handles.h"

#include "machine/process.h"
#include "win32/status_errors.h"

BOOL CloseHandle(HANDLE hObject) {
  if (!vh::Process::Current().handles().Close(hObject)) return vh::win32::FailWithError(ERROR_INVALID_HANDLE);
  return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)); }
