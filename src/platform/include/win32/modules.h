// The program file of the running process. On this host a program file is
// a host file; its path is given with backslashes between its parts, as
// the system writes a path, so the name after the last backslash is the
// program file's name.
#pragma once

#include "wintypes.h"

using HMODULE = HANDLE;

// Only the running program (a null module). nSize: the buffer's size in
// characters; a path that does not fit is cut short, terminated, and the
// call fails with ERROR_INSUFFICIENT_BUFFER returning nSize.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
