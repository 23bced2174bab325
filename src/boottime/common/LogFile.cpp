// The log file: UTF-16LE after the byte-order mark FF FE, CR LF line ends,
// every write appended at the end of the file.
#include "Messages.h"

namespace {

// Every LF of the text becomes this pair in the file.
constexpr WCHAR kLineEnd[] = {u'\r', u'\n'};

// No OVERLAPPED is passed, so WriteFile writes at the end of the file; the byte count and the
// result are not checked.
void Append(HANDLE hLog, const WCHAR* text, size_t characters) {
  DWORD written = 0;
  WriteFile(hLog, text, static_cast<DWORD>(characters * sizeof(WCHAR)), &written, nullptr);
}

}  // namespace

// CREATE_ALWAYS empties an existing log, and share mode 0 keeps others from opening it. Failure
// returns nullptr rather than INVALID_HANDLE_VALUE, which is what WriteToLogFile and CloseLogFile
// test for.
HANDLE InitializeLogFile(LPCWSTR pLogFileName) {
  HANDLE hLog = CreateFile(pLogFileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hLog == INVALID_HANDLE_VALUE) return nullptr;
  const WCHAR mark = 0xFEFF;
  DWORD written = 0;
  if (!WriteFile(hLog, &mark, sizeof mark, &written, nullptr) || written != sizeof mark) {
    CloseHandle(hLog);
    return nullptr;
  }
  return hLog;
}

BOOL WriteToLogFile(HANDLE hLog, LPCWSTR pText) {
  if (hLog == nullptr) return FALSE;
  LPCWSTR segment = pText;
  // "a\nb" is written as a CR LF b CR LF; a run of LFs gives one empty line each.
  for (LPCWSTR p = pText; *p != 0; ++p) {
    if (*p != u'\n') continue;
    if (p > segment) Append(hLog, segment, static_cast<size_t>(p - segment));
    Append(hLog, kLineEnd, 2);
    segment = p + 1;
  }
  // A last piece without an LF still gets a line end; an empty text writes nothing.
  if (*segment != 0) {
    Append(hLog, segment, wcslen(segment));
    Append(hLog, kLineEnd, 2);
  }
  return TRUE;
}

BOOL CloseLogFile(HANDLE hLog) {
  if (hLog == nullptr) return FALSE;
  return CloseHandle(hLog);
}
