/*
 * Routes every message to the screen through BRprintf and to the log through WriteToLogFile,
 * choosing by the four globals: bLogFile and bScreenLog pick the sinks and lLogLevel gates each
 * kind. Message passes only above level 5, ShowMessage logs from level 2, and ShowDiag always
 * writes both. Error reports go ReportError, ErrorHandling, MessageFunction.
 */
#include "Messages.h"

#include "VolData.h"

LONG lLogLevel = 0;
BOOL bLogFile = FALSE;
HANDLE hLogFile = nullptr;
BOOL bScreenLog = FALSE;

void Message(LPCWSTR szMessage, LONG hr, LPCWSTR szParameter1) {
  if (lLogLevel > 5) MessageFunction(szMessage, hr, szParameter1);
}

void MessageFunction(LPCWSTR message, LONG hr, LPCWSTR szParameter1) {
  static WCHAR cLine[kMessageBuffer];
  // hr of -1 with no parameter is the mark of a plain line; any other pair prints as "message hr
  // parameter".
  if (szParameter1 == nullptr && hr == -1) {
    swprintf(cLine, u"%s\n", message);
  } else {
    swprintf(cLine, u"%s %ld %s\n", message, hr, szParameter1);
  }
  if (bLogFile) WriteToLogFile(hLogFile, cLine);
  if (bScreenLog) BRprintf(cLine);
}

void ErrorHandling(LPCWSTR message) {
  static WCHAR cText[kMessageBuffer];
  // MessageFunction adds its own line end, so an error report ends with an empty line.
  swprintf(cText, u"%s\n", message);
  MessageFunction(cText, -1, nullptr);
}

void ShowMessage(LPCWSTR message) {
  BRprintf(message);
  if (bLogFile && lLogLevel >= 2) WriteToLogFile(hLogFile, message);
}

#ifdef BOOT_FAT
void ShowMessage(LPCWSTR message, LONG level) {
  if (lLogLevel < level) return;
  ShowMessage(message);
}
#endif

// Progress goes to the screen only and never reaches the log, whatever the level.
void ShowProgress(LPCWSTR message) { BRprintf(message); }

void ShowDiag(LPCWSTR message) {
  BRprintf(message);
  if (bLogFile) WriteToLogFile(hLogFile, message);
}

void ShowVolumeNeedsCheck() {
  WCHAR cLine[96];
  swprintf(cLine, u"Drive %c: needs a check by the system's disk checker first; nothing was changed.\n",
           VolData.cDrive[0]);
  ShowMessage(cLine);
}

// Nothing waits for the operator: the text is logged only above level 5, and the answer is always
// TRUE.
BOOL RemoteMessageBox(LPCWSTR cMsg, LPCWSTR cTitle) {
  Message(cMsg, -1, cTitle);
  return TRUE;
}

LPCWSTR GetString(LPWSTR, DWORD, DWORD, HANDLE) { return u"Temporary string to hold error message text...."; }

// "C:\dir\x.cpp" gives "x.cpp"; a name without a backslash comes back whole.
LPCWSTR JustFileName(LPCWSTR ptcInputString) {
  LPCWSTR last = wcsrchr(ptcInputString, u'\\');
  return last != nullptr ? last + 1 : ptcInputString;
}

LONGLONG CurrentFRN() { return VolData.FileRecordNumber; }

void ReportError(LPCWSTR marker, LONG line, const char* sourcePath) {
  // The source path as the system writes paths, so that only its file name shows.
  WCHAR cSource[kCommandLineBuffer];
  size_t i = 0;
  for (; sourcePath[i] != 0 && i + 1 < kCommandLineBuffer; ++i) {
    // Each byte widens through unsigned char, so bytes above 0x7F become U+0080 to U+00FF rather
    // than sign-extended values; paths longer than 255 bytes are cut short.
    cSource[i] = sourcePath[i] == '/' ? u'\\' : static_cast<WCHAR>(static_cast<unsigned char>(sourcePath[i]));
  }
  cSource[i] = 0;
  WCHAR cErrorMessage[kCommandLineBuffer];
  WCHAR cCommandLine[kCommandLineBuffer];
  swprintf(cErrorMessage, u"Error #%s at line %ld in %s (%s) at file #%ld", marker, line, JustFileName(cSource),
           MyGetCommandLine(cCommandLine), CurrentFRN());
  ErrorHandling(cErrorMessage);
}

// The line goes through MessageFunction, so bLogFile and bScreenLog still decide where it appears.
void TraceCall(LONG level, LPCWSTR function, LONG line, LPCWSTR callee) {
  if (lLogLevel < level) return;
  WCHAR cTrace[kCommandLineBuffer];
  swprintf(cTrace, u"%s:%ld->%s", function, line, callee);
  MessageFunction(cTrace, -1, nullptr);
}
