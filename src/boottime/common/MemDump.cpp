// Hexadecimal dump for diagnosis: lines of an offset, sixteen bytes in
// groups of four and the bytes as characters.
#include "Messages.h"

namespace {

// "%06lx: " takes 8 columns, 16 bytes take 32 and one blank per group of four takes 4, so a line
// is full at exactly 44.
constexpr size_t kHexColumns = 44;  // offset, 16 bytes, four blanks

// Padding to column 44 lines up the character column of a short last line with the full lines
// above it.
void EndLine(WCHAR* cLine, size_t& length, const WCHAR* cChars, size_t chars) {
  while (length < kHexColumns) cLine[length++] = u' ';
  for (size_t i = 0; i < chars; ++i) cLine[length++] = cChars[i];
  cLine[length++] = u'\n';
  cLine[length] = 0;
  ShowDiag(cLine);
}

}  // namespace

void MemDump(const void* pMemptr, LONG lByteCount, LPCWSTR szTitle) {
  WCHAR cLine[kCommandLineBuffer];
  WCHAR cAddress[32];
  swprintf(cAddress, u"(@0x%08lx)", reinterpret_cast<std::uintptr_t>(pMemptr));
  swprintf(cLine, u"\n%s %s\n\n", szTitle, cAddress);
  ShowDiag(cLine);

  const auto* bytes = static_cast<const BYTE*>(pMemptr);
  WCHAR cChars[40];
  size_t chars = 0;
  size_t length = static_cast<size_t>(_snwprintf(cLine, kCommandLineBuffer, u"%06lx: ", 0));
  for (LONG i = 0; i < lByteCount; ++i) {
    BYTE b = bytes[i];
    length += static_cast<size_t>(_snwprintf(cLine + length, kCommandLineBuffer - length, u"%02lx", b));
    if (i % 4 == 3) cLine[length++] = u' ';
    // A percent byte is shown twice in the character column, so that column can hold up to 32
    // characters for 16 bytes.
    if (b == '%') cChars[chars++] = u'%';
    cChars[chars++] = (b >= 0x20 && b <= 0x7F) ? static_cast<WCHAR>(b) : u'.';
    // Column 44 is reached only after the blank that follows every sixteenth byte, e.g. after byte
    // index 15 the length is 8 + 32 + 4.
    if (length == kHexColumns) {
      EndLine(cLine, length, cChars, chars);
      chars = 0;
      length = static_cast<size_t>(_snwprintf(cLine, kCommandLineBuffer, u"%06lx: ", i + 1));
    }
  }
  // A partial last line is ended here; when the count is a multiple of 16, the loop has already
  // ended every line. Zero bytes still give one line holding only the offset.
  if (lByteCount % 16 != 0 || lByteCount == 0) EndLine(cLine, length, cChars, chars);
  ShowDiag(u"\n");
}
