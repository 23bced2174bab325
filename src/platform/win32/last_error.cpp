/*
 * Keeps one last-error code per thread, starting at ERROR_SUCCESS.
 */
#include "win32/last_error.h"

namespace {
thread_local DWORD tLastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return tLastError; }

void SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }
