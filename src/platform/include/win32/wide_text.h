// Text conversion and case of the console facade. The ANSI code page is the
// system's Windows-1252 (see text/utf.h); CP_UTF8 converts UTF-8.
#pragma once

#include "wintypes.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_PRECOMPOSED = 0x1;

// cbMultiByte -1: the text is terminated and the terminator is converted
// too. cchWideChar 0: only the count needed is returned. A buffer that is
// too small is left untouched and the call fails (ERROR_INSUFFICIENT_BUFFER).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar);
// The way back, under the same rules (cchWideChar -1: terminated text;
// cbMultiByte 0: only the count). A character outside the ANSI code page
// becomes '?'; the default-character arguments must be null.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
// Upper-cases a terminated string in place and returns it; a pointer value
// below 0x10000 is one character, returned upper-cased in the same way.
LPWSTR CharUpperW(LPWSTR lpsz);
