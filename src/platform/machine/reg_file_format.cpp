// Reading and writing the registry export format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SYSTEM\Key]
//   "Name"="text"            string
//   "Count"=dword:0000001f   32-bit value
//   "Raw"=hex:01,02          binary
//   "List"=hex(7):41,00,...  any other type, data as bytes; long lines end
//                            with a backslash and continue on the next line
//   @="text"                 the key's default value
#include <cstdio>
#include <string>

#include "machine/machine_error.h"
#include "machine/registry_store.h"
#include "text/utf.h"

namespace vh {
namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::size_t kLineLimit = 80;

[[noreturn]] void Fail(const std::string& source, std::size_t line, const std::string& what) {
  throw MachineError(source + " line " + std::to_string(line) + ": " + what);
}

std::string DecodeToUtf8(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string wide;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return Utf16ToUtf8(wide);
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

struct Line {
  std::size_t number;
  std::string text;
};

// Splits into lines and joins continuation lines (ending in a backslash).
std::vector<Line> LogicalLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  std::size_t number = 0;
  bool continuing = false;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (continuing) {
      std::size_t first = line.find_first_not_of(" \t");
      lines.back().text += first == std::string::npos ? "" : line.substr(first);
    } else {
      lines.push_back(Line{number, line});
    }
    std::string& current = lines.back().text;
    continuing = !current.empty() && current.back() == '\\' &&
                 current.find('=') != std::string::npos && current[0] != '[';
    if (continuing) current.pop_back();
  }
  return lines;
}

// Reads a quoted string with \\ and \" escapes starting at text[pos] == '"'.
std::string ReadQuoted(const std::string& text, std::size_t& pos, const std::string& source,
                       std::size_t line) {
  std::string out;
  ++pos;
  while (pos < text.size() && text[pos] != '"') {
    if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
    out.push_back(text[pos++]);
  }
  if (pos >= text.size()) Fail(source, line, "unterminated quoted text");
  ++pos;
  return out;
}

std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text, bool terminate) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

std::vector<std::uint8_t> ParseHexBytes(std::string_view text, const std::string& source,
                                        std::size_t line) {
  std::vector<std::uint8_t> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size()) break;
    std::size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string item(text.substr(pos, end - pos));
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
    if (item.empty() || item.size() > 2 ||
        item.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      Fail(source, line, "bad hexadecimal byte '" + item + "'");
    }
    out.push_back(static_cast<std::uint8_t>(std::stoul(item, nullptr, 16)));
    pos = end + 1;
    if (end + 1 == text.size()) Fail(source, line, "hexadecimal data ends with a comma");
  }
  return out;
}

void ParseValueLine(RegKey& key, const std::string& text, const std::string& source,
                    std::size_t line) {
  std::size_t pos = 0;
  std::string name;
  if (text[0] == '@') {
    pos = 1;
  } else {
    name = ReadQuoted(text, pos, source, line);
  }
  if (pos >= text.size() || text[pos] != '=') Fail(source, line, "expected '=' after the value name");
  std::string data = text.substr(pos + 1);
  std::u16string wideName = Utf8ToUtf16(name);
  if (!data.empty() && data[0] == '"') {
    std::size_t p = 0;
    std::string str = ReadQuoted(data, p, source, line);
    if (p != data.size()) Fail(source, line, "unexpected text after the string value");
    key.SetValue(wideName, 1, Utf16Bytes(Utf8ToUtf16(str), true));
  } else if (data.rfind("dword:", 0) == 0) {
    std::string digits = data.substr(6);
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      Fail(source, line, "bad dword value '" + digits + "'");
    }
    auto v = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    key.SetValue(wideName, 4,
                 {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                  static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
  } else if (data.rfind("hex:", 0) == 0) {
    key.SetValue(wideName, 3, ParseHexBytes(std::string_view(data).substr(4), source, line));
  } else if (data.rfind("hex(", 0) == 0) {
    std::size_t close = data.find("):");
    std::string typeText = close == std::string::npos ? "" : data.substr(4, close - 4);
    if (typeText.empty() || typeText.size() > 8 ||
        typeText.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      Fail(source, line, "bad value type in '" + data.substr(0, 12) + "'");
    }
    auto type = static_cast<std::uint32_t>(std::stoul(typeText, nullptr, 16));
    key.SetValue(wideName, type, ParseHexBytes(std::string_view(data).substr(close + 2), source, line));
  } else if (data == "-") {
    Fail(source, line, "value deletions do not belong in a stored hive");
  } else {
    Fail(source, line, "unrecognised value data '" + data.substr(0, 20) + "'");
  }
}

std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (char c : Utf16ToUtf8(text)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// A string value can be written as quoted text when it is whole UTF-16 with
// one terminator at its end and no line breaks or zeros inside.
bool PrintableString(const std::vector<std::uint8_t>& data, std::u16string& text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
    auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0 || c == u'\r' || c == u'\n') return false;
    text.push_back(c);
  }
  return data[data.size() - 2] == 0 && data[data.size() - 1] == 0;
}

std::string HexData(std::string line, const std::vector<std::uint8_t>& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    char item[4];
    std::snprintf(item, sizeof item, "%02x", data[i]);
    bool last = i + 1 == data.size();
    std::string piece = std::string(item) + (last ? "" : ",");
    if (line.size() + piece.size() + (last ? 0 : 1) > kLineLimit - 1) {
      out += line + "\\\n";
      line = "  ";
    }
    line += piece;
  }
  return out + line + "\n";
}

std::string ValueLine(const RegValue& v) {
  std::string line = v.name.empty() ? "@=" : Quote(v.name) + "=";
  std::u16string text;
  if (v.type == 1 && PrintableString(v.data, text)) return line + Quote(text) + "\n";
  if (v.type == 4 && v.data.size() == 4) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x",
                  static_cast<unsigned>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                                        (static_cast<unsigned>(v.data[3]) << 24)));
    return line + digits + "\n";
  }
  if (v.type == 3) return HexData(line + "hex:", v.data);
  char prefix[20];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
  return HexData(line + prefix, v.data);
}

void SerializeKey(const RegKey& key, const std::string& path, std::string& out) {
  if (key.listed() || !key.values().empty()) {
    out += "[" + path + "]\n";
    for (const auto& v : key.values()) out += ValueLine(v);
    out += "\n";
  }
  for (const auto& sub : key.subkeys()) SerializeKey(*sub, path + "\\" + Utf16ToUtf8(sub->name()), out);
}

}  // namespace

RegistryStore RegistryStore::Parse(std::string_view bytes, const std::string& source) {
  RegistryStore store;
  std::string text = DecodeToUtf8(bytes);
  RegKey* current = nullptr;
  bool headerSeen = false;
  for (const auto& [number, raw] : LogicalLines(text)) {
    std::string line = raw;
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    line.erase(0, first);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!headerSeen) {
      if (line != kHeader5 && line != kHeader4) {
        Fail(source, number, "not a registry file (expected \"" + std::string(kHeader5) + "\")");
      }
      headerSeen = true;
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']') Fail(source, number, "key line without closing ']'");
      std::u16string path = Utf8ToUtf16(line.substr(1, line.size() - 2));
      if (!path.empty() && path[0] == u'-') Fail(source, number, "key deletions do not belong in a stored hive");
      std::u16string_view rest = StripHiveRoot(path);
      if (rest.size() == path.size() && !EqualsNoCase(path, kRootName)) {
        Fail(source, number, "key outside HKEY_LOCAL_MACHINE");
      }
      current = &store.CreateKey(rest);
      continue;
    }
    if (line[0] != '"' && line[0] != '@') Fail(source, number, "expected a key or a value");
    if (current == nullptr) Fail(source, number, "value before the first key");
    ParseValueLine(*current, line, source, number);
  }
  if (!headerSeen) Fail(source, 1, "empty file, not a registry file");
  return store;
}

std::string RegistryStore::Serialize() const {
  std::string out = std::string(kHeader5) + "\n\n";
  for (const auto& sub : root_->subkeys()) {
    SerializeKey(*sub, std::string("HKEY_LOCAL_MACHINE\\") + Utf16ToUtf8(sub->name()), out);
  }
  return out;
}

}  // namespace vh
