// Conversions between the host's UTF-8 and the platform's UTF-16 text, and
// the system ANSI code page (Windows-1252) that native string calls use.
#pragma once

#include <string>
#include <string_view>

namespace vh {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Windows-1252: bytes without a character of their own map to U+FFFD on the
// way in; characters outside the code page become '?' on the way out.
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);

// Upper case of one UTF-16 code unit as the system's case table has it.
char16_t UpcaseChar(char16_t c);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
std::u16string UpcaseString(std::u16string_view text);

}  // namespace vh
