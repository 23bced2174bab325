// The saved command line that error reports quote.
#include <cstring>

#include "Messages.h"

LPWSTR pCommandLine = nullptr;

BOOL SaveCommandLine(int ArgC, char* ArgV[]) {
  // One character for the terminator, plus each argument's length and a blank: "a" and "bc" give
  // 1+2+3 = 6.
  size_t characters = 1;
  for (int i = 0; i < ArgC; ++i) characters += std::strlen(ArgV[i]) + 1;
  // GHND zero-fills the block, so it starts as an empty string that wcsncat and wcscat can append
  // to.
  pCommandLine = static_cast<LPWSTR>(GlobalAlloc(GHND, static_cast<DWORD>(characters * sizeof(WCHAR))));
  if (pCommandLine == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  for (int i = 0; i < ArgC; ++i) {
    UNICODE_STRING argument;
    // An argument that cannot be converted adds only its blank.
    if (RtlCreateUnicodeStringFromAsciiz(&argument, ArgV[i])) {
      wcsncat(pCommandLine, argument.Buffer, argument.Length / sizeof(WCHAR));
      RtlFreeUnicodeString(&argument);
    }
    wcscat(pCommandLine, u" ");
  }
  return TRUE;
}

LPWSTR GetCommandLine() {
  if (pCommandLine == nullptr) REPORT_EF();
  return pCommandLine;
}

LPWSTR MyGetCommandLine(LPWSTR lpBuffer) {
  // Before the line is saved a report quotes an empty command line.
  WCHAR cLocal[kCommandLineBuffer];
  // lpBuffer must hold kCommandLineBuffer characters. With a quoted part containing a backslash,
  // the closing quote becomes a blank and only the text after the last backslash is kept:
  // "C:\dir\prog.exe" -x gives prog.exe  -x.
  wcsncpy(cLocal, pCommandLine != nullptr ? pCommandLine : u"", kCommandLineBuffer - 1);
  cLocal[kCommandLineBuffer - 1] = 0;
  wcscpy(lpBuffer, cLocal);
  WCHAR* open = wcschr(cLocal, u'"');
  if (open == nullptr) return lpBuffer;
  WCHAR* close = wcschr(open + 1, u'"');
  if (close == nullptr) return lpBuffer;
  *close = 0;
  WCHAR* slash = wcsrchr(cLocal, u'\\');
  if (slash != nullptr) {
    *close = u' ';
    wcscpy(lpBuffer, slash + 1);
  }
  return lpBuffer;
}
