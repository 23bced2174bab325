/*
 * Converts GUIDs to and from their 38-character braced form. GuidText prints the fields in
 * upper-case hexadecimal. ParseGuidText walks a template of the shape, checking punctuation and
 * packing digits two to a byte, then builds the fields from those bytes.
 */
#include "com/guid_text.h"

#include <cstdio>

namespace vh::com {
namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

std::string GuidText(const GUID& g) {
  // 38 characters plus the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::optional<GUID> ParseGuidText(std::u16string_view text) {
  // The digit groups' places in the text, and where their bytes go.
  static constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != kShape.size()) return std::nullopt;
  std::uint8_t bytes[16] = {};
  int nibble = 0;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] != 'X') {
      if (text[i] != static_cast<char16_t>(kShape[i])) return std::nullopt;
      continue;
    }
    int value = HexValue(text[i]);
    if (value < 0) return std::nullopt;
    // Example: the digits A then 5 give bytes[0] = 0xA << 4 | 5 = 0xA5.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] << 4 | value);
    ++nibble;
  }
  GUID g{};
  // Data1, Data2 and Data3 take their bytes most significant first, as written in the text; Data4
  // keeps text order.
  g.Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
            static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
  g.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  g.Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

}  // namespace vh::com
