// Events, semaphores and waits of the console facade. Named events and
// semaphores are shared by every process of the machine (one namespace for
// both: a name that the other kind has fails with ERROR_INVALID_HANDLE); an
// unnamed one belongs to its process. Waits and sleeps run on the process's
// clock.
#pragma once

#include "win32/handles.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 0x102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// With a name that exists the existing event is opened, its kind and state
// left alone, and the last error is ERROR_ALREADY_EXISTS.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// With a name that exists the existing semaphore is opened, its counts left
// alone, and the last error is ERROR_ALREADY_EXISTS.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                        LPCWSTR lpName);
HANDLE OpenSemaphoreW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// A count that would pass the maximum fails with ERROR_TOO_MANY_POSTS.
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);
void Sleep(DWORD dwMilliseconds);
