/*
 * Converts registry values to and from the "TYPE DATA" words of the reg command. FormatTypedValue
 * uses a named type's text form when the data fits it, and otherwise falls back to hex(N) followed
 * by hex bytes. ParseValueType and ParseValueData read those words back into a type number and raw
 * data bytes. Numbers are stored little-endian, and multi-string entries are joined with the two
 * characters \0.
 */
#include "reg_value_text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

#include "subcommands.h"
#include "text/utf.h"
#include "wintypes.h"

namespace vh::tool {
namespace {

struct TypeName {
  std::uint32_t type;
  const char* name;
};
// The types known by name in both directions; any other type is written and read only as hex(N).
constexpr TypeName kTypeNames[] = {{REG_SZ, "REG_SZ"},         {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
                                   {REG_MULTI_SZ, "REG_MULTI_SZ"}, {REG_DWORD, "REG_DWORD"},
                                   {REG_BINARY, "REG_BINARY"}, {REG_QWORD, "REG_QWORD"}};

// How a multi-string's entries are joined on the command line.
constexpr std::u16string_view kEntrySeparator = u"\\0";

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

const char* NameOf(std::uint32_t type) {
  for (const auto& t : kTypeNames) {
    if (t.type == type) return t.name;
  }
  return nullptr;
}

// Writes two lowercase hex digits per byte with no separator: {1, 2, 255} gives 0102ff, and empty
// data gives an empty string.
std::string HexBytes(const std::vector<std::uint8_t>& data) {
  std::string out;
  for (std::uint8_t b : data) {
    char item[4];
    std::snprintf(item, sizeof item, "%02x", b);
    out += item;
  }
  return out;
}

// Writes the type in lowercase hex without leading zeros: type 0x20 gives hex(20).
std::string RawTypeName(std::uint32_t type) {
  char name[20];
  std::snprintf(name, sizeof name, "hex(%x)", type);
  return name;
}

// Treats the last byte as the most significant: {0x1f, 0, 0, 0} gives 0x1f. The only caller has
// already checked the length is 4 or 8.
std::uint64_t LittleEndian(const std::vector<std::uint8_t>& data) {
  std::uint64_t v = 0;
  for (std::size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
  return v;
}

// The text form of the data, or nothing when only the raw form fits.
bool TextForm(const RegValue& value, std::string& data) {
  // Returns false whenever the data does not fit its type's text form, which sends
  // FormatTypedValue to the raw hex form.
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      auto text = StringText(value.data);
      if (text) data = Utf16ToUtf8(*text);
      return text.has_value();
    }
    case REG_MULTI_SZ: {
      auto entries = MultiStringEntries(value.data);
      if (!entries) return false;
      std::u16string joined;
      for (std::size_t i = 0; i < entries->size(); ++i) {
        // An entry that itself contains the two characters \0 would be split into two when read
        // back, so the whole value is shown raw instead.
        if ((*entries)[i].find(kEntrySeparator) != std::u16string::npos) return false;
        if (i > 0) joined += kEntrySeparator;
        joined += (*entries)[i];
      }
      data = Utf16ToUtf8(joined);
      return true;
    }
    case REG_DWORD:
    case REG_QWORD: {
      // A dword must be exactly 4 bytes and a qword exactly 8; any other length is shown raw.
      if (value.data.size() != (value.type == REG_DWORD ? 4u : 8u)) return false;
      char number[24];
      std::snprintf(number, sizeof number, "0x%llx", static_cast<unsigned long long>(LittleEndian(value.data)));
      data = number;
      return true;
    }
    case REG_BINARY:
      data = HexBytes(value.data);
      return true;
    default:
      return false;
  }
}

// Always throws. A named type appears by its name in the message; any other type appears as
// hex(N).
[[noreturn]] void BadData(std::uint32_t type, const std::string& text, const std::string& expected) {
  const char* name = NameOf(type);
  throw UsageError("bad " + (name != nullptr ? std::string(name) : RawTypeName(type)) + " data '" + text + "' (" +
                   expected + ")");
}

// Reads decimal, or hex after 0x or 0X. A bare "0x" is not taken as hex and fails in decimal at
// the x. For example, 0x1f gives 31, while -1, or 4294967296 for a dword, is refused.
std::uint64_t ParseNumber(std::uint32_t type, const std::string& text, std::uint64_t max) {
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
  if (text.empty() || ec != std::errc() || end != last || v > max) {
    BadData(type, text, "a number from 0 to " + std::to_string(max) + ", decimal or 0x hexadecimal");
  }
  return v;
}

// Writes the low byte first: v = 0x1f with count 4 gives {0x1f, 0, 0, 0}.
std::vector<std::uint8_t> NumberBytes(std::uint64_t v, std::size_t count) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// "0102ff" (pairs of digits) or "01,02,ff" (items of one or two digits).
std::vector<std::uint8_t> ParseHexText(std::uint32_t type, const std::string& text) {
  const std::string expected = "hexadecimal bytes such as 0102ff or 01,02,ff";
  std::vector<std::string> items;
  // With any comma present, the text splits at every comma, so "1,,2" or a trailing comma yields
  // an empty item that is refused below.
  if (text.find(',') != std::string::npos) {
    std::size_t pos = 0;
    while (true) {
      std::size_t comma = text.find(',', pos);
      items.push_back(text.substr(pos, comma - pos));
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
  } else {
    // Without commas the digits must pair up: "0102ff" gives three bytes, "102" is refused, and an
    // empty text gives zero bytes.
    if (text.size() % 2 != 0) BadData(type, text, expected);
    for (std::size_t i = 0; i < text.size(); i += 2) items.push_back(text.substr(i, 2));
  }
  std::vector<std::uint8_t> out;
  for (const auto& item : items) {
    std::uint8_t b = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), b, 16);
    // The length check catches items like "0ff" in the comma form, which from_chars alone would
    // accept as 255; a sign or a value above ff also fails.
    if (item.empty() || item.size() > 2 || ec != std::errc() || end != item.data() + item.size()) {
      BadData(type, text, expected);
    }
    out.push_back(b);
  }
  return out;
}

// An empty text gives a multi-string with no entries. Otherwise every entry between \0 separators
// must be non-empty, so "a\0\0b" and a trailing \0 are refused.
std::vector<std::uint8_t> ParseMultiString(const std::string& text) {
  std::vector<std::u16string> entries;
  std::u16string wide = Utf8ToUtf16(text);
  std::size_t pos = 0;
  while (!wide.empty()) {
    std::size_t end = wide.find(kEntrySeparator, pos);
    entries.push_back(wide.substr(pos, end - pos));
    if (entries.back().empty()) BadData(REG_MULTI_SZ, text, "entries joined by \\0, none of them empty");
    if (end == std::u16string::npos) break;
    pos = end + kEntrySeparator.size();
  }
  return MultiStringData(entries);
}

}  // namespace

// NameOf is non-null in the last line because TextForm returns true only for types in kTypeNames.
std::string FormatTypedValue(const RegValue& value) {
  std::string data;
  if (!TextForm(value, data)) return RawTypeName(value.type) + " " + HexBytes(value.data);
  return std::string(NameOf(value.type)) + " " + data;
}

// Names match in any case because the text is upper-cased first. hex(N) needs at least one hex
// digit: hex(7) gives 7, while hex() and hex(7x) are refused.
std::uint32_t ParseValueType(const std::string& text) {
  std::string upper = Upper(text);
  for (const auto& t : kTypeNames) {
    if (upper == t.name) return t.type;
  }
  if (upper.rfind("HEX(", 0) == 0 && upper.size() > 5 && upper.back() == ')') {
    std::uint32_t type = 0;
    const char* last = upper.data() + upper.size() - 1;
    auto [end, ec] = std::from_chars(upper.data() + 4, last, type, 16);
    if (ec == std::errc() && end == last) return type;
  }
  throw UsageError("unknown value type '" + text +
                   "' (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY, REG_QWORD or hex(N))");
}

// The switch works on the type number. Any type without its own case, including REG_BINARY and
// unnamed types, is read as hex bytes.
std::vector<std::uint8_t> ParseValueData(std::uint32_t type, const std::string& text) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return StringData(Utf8ToUtf16(text));
    case REG_MULTI_SZ:
      return ParseMultiString(text);
    case REG_DWORD:
      return NumberBytes(ParseNumber(type, text, std::numeric_limits<std::uint32_t>::max()), 4);
    case REG_QWORD:
      return NumberBytes(ParseNumber(type, text, std::numeric_limits<std::uint64_t>::max()), 8);
    default:
      return ParseHexText(type, text);
  }
}

}  // namespace vh::tool
