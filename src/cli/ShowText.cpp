// Output to the console: the product's texts and the debug traces.
#include <cstdarg>
#include <cstdio>

#include "Varnholt.h"
#include "vhlib/vhlib.h"

namespace {

constexpr int kShowTextBytes = 1040;
constexpr int kVHTextChars = 1040;

}  // namespace

// The wide text is converted to the ANSI code page and used as the printf format for the caller's
// arguments; a failed conversion prints nothing.
void ShowText(LPCWSTR pwszText, std::va_list args) {
  char text[kShowTextBytes] = {};
  if (WideCharToMultiByte(CP_ACP, 0, pwszText, -1, text, kShowTextBytes, nullptr, nullptr) == 0) return;
  std::vprintf(text, args);
  std::fflush(stdout);
}

void ShowVHText(UINT uNumber, TextEnding ending, ...) {
  WCHAR text[kVHTextChars] = {};
  // Three characters are held back for the dot, the newline and the terminator; a 10-character
  // string with TEXT_DOT ends as 12 characters plus the zero.
  int length = GetVHString(text, kVHTextChars - 3, uNumber);
  if (ending == TEXT_DOT) text[length++] = u'.';
  if (ending != TEXT_AS_IS) text[length++] = u'\n';
  text[length] = u'\0';
  std::va_list args;
  va_start(args, ending);
  ShowText(text, args);
  va_end(args);
}

void DebugTrace(const char* pszFormat, ...) {
  if (!bDebug) return;
  std::va_list args;
  va_start(args, pszFormat);
  std::vprintf(pszFormat, args);
  std::fflush(stdout);
  va_end(args);
}
