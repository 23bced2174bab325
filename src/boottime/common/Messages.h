// Everything the boot-time programs write: the screen, the log file, the
// log-level gate, error reports, memory dumps; and AllocateMemory.
#pragma once

#include "Native.h"

extern LONG lLogLevel;
extern BOOL bLogFile;
extern HANDLE hLogFile;
extern BOOL bScreenLog;

// Composition buffer of MessageFunction, in characters.
#ifdef BOOT_FAT
inline constexpr size_t kMessageBuffer = 33028;
#else
inline constexpr size_t kMessageBuffer = 33100;
#endif

HANDLE InitializeLogFile(LPCWSTR pLogFileName);
BOOL WriteToLogFile(HANDLE hLog, LPCWSTR pText);
BOOL CloseLogFile(HANDLE hLog);

void Message(LPCWSTR szMessage, LONG hr, LPCWSTR szParameter1);
void MessageFunction(LPCWSTR message, LONG hr, LPCWSTR szParameter1);
void ErrorHandling(LPCWSTR message);
void ShowMessage(LPCWSTR message);
#ifdef BOOT_FAT
void ShowMessage(LPCWSTR message, LONG level);
#endif
void ShowProgress(LPCWSTR message);
void ShowDiag(LPCWSTR message);
// The one line a run refused for a damaged volume shows before the restart;
// the log holds the error report of what was found.
void ShowVolumeNeedsCheck();
BOOL RemoteMessageBox(LPCWSTR cMsg, LPCWSTR cTitle);
// A module's string resource. The boot-time programs have none: every number
// gives the same placeholder text, and callers pass kNoStringResource.
inline constexpr DWORD kNoStringResource = 0;
LPCWSTR GetString(LPWSTR ptOutString, DWORD dwOutStringLen, DWORD dwResourceId, HANDLE hInst);
void MemDump(const void* pMemptr, LONG lByteCount, LPCWSTR szTitle);
LPCWSTR JustFileName(LPCWSTR ptcInputString);
LONGLONG CurrentFRN();

// Builds "Error #EF at line ... in FILE (COMMAND LINE) at file #FRN" at the
// site of a failed check and hands it to ErrorHandling.
void ReportError(LPCWSTR marker, LONG line, const char* sourcePath);
#define REPORT_EF() ReportError(u"EF", __LINE__, __FILE__)
#define REPORT_EH() ReportError(u"EH", __LINE__, __FILE__)

// Trace line "function:line->callee" written when lLogLevel reaches level.
void TraceCall(LONG level, LPCWSTR function, LONG line, LPCWSTR callee);
#define TRACE_CALL(level, function, callee) TraceCall(level, function, __LINE__, callee)

BOOL AllocateMemory(DWORD SizeInBytes, HANDLE* phMemory, void** ppMemory);
template <typename T>
BOOL AllocateMemory(DWORD SizeInBytes, HANDLE* phMemory, T** ppMemory) {
  return AllocateMemory(SizeInBytes, phMemory, reinterpret_cast<void**>(ppMemory));
}
