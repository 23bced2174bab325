// The calling thread's last-error code, as Win32 calls leave it on failure.
#pragma once

#include "win32/winerror.h"
#include "wintypes.h"

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

