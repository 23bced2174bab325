// The host's loader of a Win32 console program: it opens the machine named
// by VH_MACHINE read-only (several programs may run on one machine at once),
// binds the process to it with its clock, calls the program's main or wmain
// and ends the process with its result.
//
// Environment of the host process:
//   VH_MACHINE   the machine folder (required)
//   VH_CLOCK     real or virtual, overriding the machine's setting
#pragma once

#include "win32/program_entry.h"

namespace vh::win32 {

// Binds the process to its machine; false (after a message on standard
// error) when there is none to run on.
bool AttachConsoleProgram(const char* hostProgram);
// Ends the process with the program's exit code, its handles closed.
[[noreturn]] void EndConsoleProgram(int exitCode);

}  // namespace vh::win32
