// The system's message texts, for the Win32 errors and COM statuses these
// programs report. A status of the form 0x8007xxxx is the Win32 error xxxx.
// Each text ends with "\r\n", as the system's texts do.
#pragma once

#include <cstdarg>

#include "wintypes.h"

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x0100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x0200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x0400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// Only FORMAT_MESSAGE_FROM_SYSTEM, into the caller's buffer of nSize
// characters (the texts have no inserts, so FORMAT_MESSAGE_IGNORE_INSERTS
// changes nothing). Returns the characters stored without the terminator;
// 0 with ERROR_MR_MID_NOT_FOUND for a status without a text,
// ERROR_INSUFFICIENT_BUFFER when the text does not fit, and
// ERROR_INVALID_PARAMETER for other sources and allocated buffers. Every
// language gives the same English text.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments);
