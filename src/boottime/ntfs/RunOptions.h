// The NTFS program's command line and what hangs on it: the option words
// with their echo lines, the exclusion patterns and the excluded-file list,
// the operating-system test and the removal of the program's entry from the
// boot-time program list.
#pragma once

#include "BuiltInExcludes.h"
#include "ProgramGlobals.h"
#include "WildCompare.h"

// NTFS volumes of major version 3 are accepted as well as 1 and 2.
extern BOOL bAcceptNtfs3;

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
// options echo. FALSE when the program has to end at once (an overflowing
// list, reported there).
BOOL ParseRunOptions(int argc, char* argv[], RunArguments& run);
// The options implied by others, and the defaults of those not given.
void CompleteRunOptions(const RunArguments& run);

// Appends a line to the options echo while it has room for it.
void AppendOptionsLine(LPCWSTR line);
template <typename... Args>
void AppendOptionsEcho(LPCWSTR format, const Args&... args) {
  WCHAR cLine[kOptionsText];
  if (swprintf(cLine, format, args...) >= 0) AppendOptionsLine(cLine);
}

// Exclusions. CheckExcluded records the current file as not to be moved
// when bForce is set or its path matches an exclusion pattern; FALSE only
// when the excluded-file list could not grow.
BOOL CheckExcluded(BOOL bForce);
BOOL LegalToMove();

BOOL OkOnThisOS();
BOOL DeregisterEarlyNtfs();
