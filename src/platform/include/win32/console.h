// Console-control events of the console facade. The host's signals stand
// for the console's events: SIGINT is Ctrl+C, SIGQUIT (the terminal's
// Ctrl+\, the nearest thing to a Break key) is Ctrl+Break, SIGHUP and
// SIGTERM close the console. Each event runs the handlers, the last one
// installed first, on a thread of its own, until one returns TRUE; when none
// does, the process ends as the system's default handler ends it, with exit
// status 128 + the signal's number, as the host reports a process ended by
// a signal. Until the first handler is installed the signals keep the host's
// default action.
#pragma once

#include "wintypes.h"

inline constexpr DWORD CTRL_C_EVENT = 0;
inline constexpr DWORD CTRL_BREAK_EVENT = 1;
inline constexpr DWORD CTRL_CLOSE_EVENT = 2;
inline constexpr DWORD CTRL_LOGOFF_EVENT = 5;
inline constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

using PHANDLER_ROUTINE = BOOL (*)(DWORD dwCtrlType);

// Add TRUE installs the handler, FALSE removes it (ERROR_INVALID_PARAMETER
// when it is not installed). A null handler with Add TRUE makes the process
// ignore Ctrl+C, with FALSE heed it again.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add);
