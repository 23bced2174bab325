// The FAT program's command line and what hangs on it: the option words
// with their echo lines and conflicts, the exclusion patterns, the test that
// keeps a file in place, the operating-system test and the removal of the
// program's entry from the boot-time program list.
#pragma once

#include "BuiltInExcludes.h"
#include "ProgramGlobals.h"
#include "WildCompare.h"

// Detailed progress lines, stage titles with names, volume data.
extern BOOL bVerbose;

// What the command line gives the run sequence beside the program-wide variables.
inline constexpr size_t kLogFileText = 512;
struct RunArguments {
  LONG iRecognized;             // arguments understood, the program name included
  WCHAR cVolumeID[kDriveText];  // "X:", empty until one is given
  WCHAR cLogFile[kLogFileText];
};

// Every option as it stands before the command line is read.
void SetRunOptionDefaults();
// Reads every argument after the program name into the options, run and the
// options echo. FALSE when the program has to end at once (too many
// exclusion patterns, reported there).
BOOL ParseRunOptions(int argc, char* argv[], RunArguments& run);
// The options implied by others, and the defaults of those not given.
void CompleteRunOptions(const RunArguments& run);

// Appends a line to the options echo while it is shorter than its limit.
void AppendOptionsLine(LPCWSTR line);
template <typename... Args>
void AppendOptionsEcho(LPCWSTR format, const Args&... args) {
  WCHAR cLine[kOptionsText];
  if (swprintf(cLine, format, args...) >= 0) AppendOptionsLine(cLine);
}

// FALSE when the current path (VolData.cFileName) matches a built-in or an
// operator's exclusion pattern.
BOOL LegalToMove();

BOOL OkOnThisOS();
BOOL DeregisterEarlyFat();
