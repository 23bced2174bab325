// Text services: the boot screen, the ANSI code page, upper case.
#include "Native.h"

namespace {

// Characters a counted string can carry at once.
constexpr size_t kDisplayChunk = 0x7FFF;

}  // namespace

// Chunks of at most 0x7FFF characters keep the byte length, 0xFFFE at most, inside the USHORT;
// 40000 characters go out as 32767 and then 7233. The display status is ignored and the result is
// always 1.
int BRprintf(LPCWSTR String) {
  size_t remaining = wcslen(String);
  UNICODE_STRING text;
  while (remaining > 0) {
    size_t count = remaining < kDisplayChunk ? remaining : kDisplayChunk;
    text.Buffer = const_cast<PWSTR>(String);
    text.Length = text.MaximumLength = static_cast<USHORT>(count * sizeof(WCHAR));
    NtDisplayString(&text);
    String += count;
    remaining -= count;
  }
  return 1;
}

// The source is copied as the finished text; ids, language, size and arguments are ignored, and
// the copy has no bound.
DWORD FormatMessage(DWORD, LPCVOID lpSource, DWORD, DWORD, LPWSTR lpBuffer, DWORD, void*) {
  wcscpy(lpBuffer, static_cast<LPCWSTR>(lpSource));
  return 1;
}

// Only a NUL-terminated input (count -1) is converted; any other count returns 0. The output size
// is ignored, so the buffer must hold the result and its terminator.
int MultiByteToWideChar(UINT, DWORD, LPCSTR lpMultiByteStr, int cchMultiByte, LPWSTR lpWideCharStr, int) {
  if (cchMultiByte != -1) return 0;
  ANSI_STRING ansi;
  RtlInitAnsiString(&ansi, lpMultiByteStr);
  UNICODE_STRING wide;
  if (NtError(RtlAnsiStringToUnicodeString(&wide, &ansi, 1))) return 0;
  size_t count = wide.Length / sizeof(WCHAR);
  wcsncpy(lpWideCharStr, wide.Buffer, count);
  lpWideCharStr[count] = 0;
  RtlFreeUnicodeString(&wide);
  return static_cast<int>(count);
}

LPWSTR CharUpper(LPWSTR lpsz) {
  auto value = reinterpret_cast<std::uintptr_t>(lpsz);
  // A value below 0x10000 is a single character carried in the pointer; it is upper-cased and
  // returned in the same form. Otherwise the string is changed in place.
  if (value < 0x10000) {
    return reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(RtlUpcaseUnicodeChar(static_cast<WCHAR>(value))));
  }
  for (LPWSTR p = lpsz; *p != 0; ++p) *p = RtlUpcaseUnicodeChar(*p);
  return lpsz;
}
