/*
 * Closes handles through the NT layer and hands out the constant pseudo-handles: -1 for the
 * process and -2 for the thread.
 */
#include "win32/handles.h"

#include "nt/ntapi.h"
#include "win32/status_errors.h"

BOOL CloseHandle(HANDLE hObject) {
  NTSTATUS status = NtClose(hObject);
  return NtError(status) ? vh::win32::FailWithStatus(status) : TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)); }
