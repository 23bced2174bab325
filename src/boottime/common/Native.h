// The native service layer of the boot-time programs: memory blocks with
// handles, files and devices, registry keys, text, waiting and process
// start-up, in their familiar Win32 shapes but implemented on native calls.
#pragma once

#include "WideFormat.h"
#include "WideString.h"
#include "nt/ntapi.h"
#include "winfile.h"

// Which revision of the layer this build carries: the FAT program's is the later one.
#ifdef BOOT_FAT
inline constexpr bool kFatProgram = true;
#else
inline constexpr bool kFatProgram = false;
#endif

// ---- Memory blocks: the handle of a block is its address. ----
using HGLOBAL = HANDLE;
inline constexpr UINT GMEM_MOVEABLE = 0x2;
inline constexpr UINT GMEM_ZEROINIT = 0x40;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

struct ALLOCUNIT {
  HGLOBAL hMem;
  DWORD dwSize;
};
extern ALLOCUNIT* AllocBlock;
extern DWORD dwNumUnits;
extern DWORD dwAllocedUnits;
extern DWORD GlobalAllocCount;
extern DWORD GlobalFreeCount;
extern DWORD GlobalReAllocCount;

HGLOBAL GlobalAlloc(UINT uFlags, DWORD dwBytes);
HGLOBAL GlobalFree(HGLOBAL hMem);
HGLOBAL GlobalReAlloc(HGLOBAL hMem, DWORD dwBytes, UINT uFlags);
DWORD GlobalSize(HGLOBAL hMem);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);

// ---- Files and devices. ----
// Pseudo-handles of the standard streams.
inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

HANDLE CreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPVOID lpSecurityAttributes,
                  DWORD dwCreationDistribution, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL CloseHandle(HANDLE hObject);
BOOL DeleteFile(LPCWSTR lpFileName);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
BOOL FlushFileBuffers(HANDLE hFile);
BOOL BRDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                       LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);
void SetLastError(DWORD dwErrCode);

// ---- Registry: only the local-machine hive exists. ----
using HKEY = HANDLE;
using PHKEY = HKEY*;
using REGSAM = ACCESS_MASK;
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;

LONG RegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegQueryValueEx(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData);
LONG RegSetValueEx(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegCloseKey(HKEY hKey);

// ---- Text. ----
inline constexpr UINT CP_ACP = 0;
int BRprintf(LPCWSTR String);
DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                    DWORD nSize, void* Arguments);
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cchMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
LPWSTR CharUpper(LPWSTR lpsz);

// ---- Waiting. ----
// The relative time-out of the native waits that ends the seconds from now.
LARGE_INTEGER SecondsFromNow(LONG seconds);
// Pauses the program for the seconds.
void DelaySeconds(LONG seconds);

// ---- Process start-up and the saved command line. ----
extern LPWSTR pCommandLine;
inline constexpr size_t kCommandLineBuffer = 256;
BOOL SaveCommandLine(int ArgC, char* ArgV[]);
LPWSTR GetCommandLine();
LPWSTR MyGetCommandLine(LPWSTR lpBuffer);

// The program's main routine, which start-up calls with the arguments.
namespace program {
int main(int argc, char* argv[], char* envp[]);
}
