// What the console facade tells about the system: the computer's name and
// the version of the system, both the machine's settings (machine.ini:
// computer-name; os nt4 is NT 4.0, build 1381, os nt5 is NT 5.1, build 2600).
#pragma once

#include "wintypes.h"

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

// nSize: the buffer's size in characters; on success the name's length
// without the terminator, on ERROR_BUFFER_OVERFLOW the size needed with it.
BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

// dwOSVersionInfoSize must hold the record's size.
BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
