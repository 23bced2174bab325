// Varnholt, the command-line front end: it asks the product's service to
// zudozezent one volume, follows the job through the service's notices and
// stops it on Ctrl+C. Three actors change the job state: the main flow, the
// console-control handler and the dispatcher of the service's blocks (on
// COM's threads); the state and the flags they share are atomic.
#pragma once

#include <atomic>
#include <cstdarg>

#include "com/objbase.h"
#include "win32/win32api.h"

enum JobState : LONG {
  JOB_NOT_CONNECTED = 0,
  JOB_CONNECTING = 1,
  JOB_CONNECTED = 2,
  JOB_ENGINE_STARTING = 3,
  JOB_RUNNING = 4,
  JOB_STOP_REQUESTED = 5,
  JOB_STOP_ACCEPTED = 6,
  JOB_FINISHED = 7,
};

extern std::atomic<LONG> lJobState;
extern WCHAR cDriveLetter;
extern WCHAR cOptionLetter;  // 'B' for a boot-time job
extern BOOL bDebug;
extern std::atomic<BOOL> bReady;
extern std::atomic<BOOL> bHeartbeat;
extern std::atomic<BOOL> bJobCompleted;  // the service ended the job without a stop
extern std::atomic<LONG> lCtrlCWhileStarting;
extern HANDLE hInstanceSemaphore;
extern BOOL bOwnInstanceSemaphore;
extern BOOL bComInitialized;
extern IDataObject* pVhService;
extern IDataObject* pOwnDataObject;

BOOL ParseCommandLine(int argc, char* argv[]);
BOOL ValidateVolume();
BOOL InitializeProgram();
BOOL ConnectToVhService(BYTE* pConnectPayload);
BOOL ProcessDefragJob(DWORD dwCommand, WCHAR cDrive, IDataObject* pService, WCHAR cOption);
BOOL RunDefragJob();
BOOL StopDefragJob();
void DisconnectFromVhService(const BYTE* pConnectPayload);
void CleanUp();
BOOL ConsoleCtrlHandler(DWORD dwCtrlType);

// A text on standard output in the ANSI code page; the text is a printf
// format for the arguments (narrow strings for %s).
void ShowText(LPCWSTR pwszText, std::va_list args);
// The product's text of that number with what ends it: nothing, a line
// break, or a full stop and a line break.
enum TextEnding { TEXT_AS_IS, TEXT_LINE, TEXT_DOT };
void ShowVHText(UINT uNumber, TextEnding ending, ...);
// A trace for the debug option only.
void DebugTrace(const char* pszFormat, ...);
