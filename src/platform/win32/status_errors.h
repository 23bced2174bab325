// The Win32 error codes the console facade reports beyond the resource
// loader's, and the translation of native statuses into them.
#pragma once

#include "ntstatus.h"
#include "win32/last_error.h"

inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_UNRECOGNIZED_VOLUME = 1005;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;

namespace vh::win32 {

// The error a Win32 call reports for a failed native request.
DWORD ErrorFromStatus(NTSTATUS status);

// Sets the last error from the status and returns FALSE, the usual end of a
// failed call.
BOOL FailWithStatus(NTSTATUS status);
BOOL FailWithError(DWORD error);

}  // namespace vh::win32
