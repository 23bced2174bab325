// Files and volume devices of the console facade. Names are Win32 names
// (see dos_names.h): "\\.\X:" opens drive X's volume device for raw reads
// and writes at byte offsets; without buffering (FILE_FLAG_NO_BUFFERING)
// offsets, lengths and buffers must be sector-aligned. Every request is
// synchronous; an OVERLAPPED record only carries the byte offset.
#pragma once

#include "ntfile.h"
#include "winfile.h"
#include "win32/handles.h"

inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// A synchronous read at the end of a file succeeds with 0 bytes; with an
// OVERLAPPED record it fails with ERROR_HANDLE_EOF, as on the real system.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
BOOL FlushFileBuffers(HANDLE hFile);
BOOL DeleteFileW(LPCWSTR lpFileName);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
