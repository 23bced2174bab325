// The translation of native statuses into Win32 errors.
#pragma once

#include "ntstatus.h"
#include "win32/last_error.h"

namespace vh::win32 {

// The error a Win32 call reports for a failed native request.
DWORD ErrorFromStatus(NTSTATUS status);

// Sets the last error from the status and returns FALSE, the usual end of a
// failed call.
BOOL FailWithStatus(NTSTATUS status);
BOOL FailWithError(DWORD error);

}  // namespace vh::win32
