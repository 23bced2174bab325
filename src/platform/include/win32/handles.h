// Handles of the console facade: kernel objects of the process's handle
// table, and the pseudo-handles of the running process and thread.
#pragma once

#include "wintypes.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

BOOL CloseHandle(HANDLE hObject);
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
