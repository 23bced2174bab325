// Registry calls of the console facade on the machine's local-machine hive.
// Return values are Win32 error codes (ERROR_SUCCESS on success).
#pragma once

#include "wintypes.h"

using HKEY = HANDLE;
using PHKEY = HKEY*;
using REGSAM = ACCESS_MASK;
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// lpData null: only the type and the size are returned. A buffer that is
// too small gives ERROR_MORE_DATA with the size needed in *lpcbData.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
LONG RegCloseKey(HKEY hKey);
