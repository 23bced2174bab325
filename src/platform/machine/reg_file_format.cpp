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
#include "wintypes.h"

namespace vh {
namespace {

// Either header is accepted on reading; Serialize writes only the version 5 one.
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
// Hexadecimal data is wrapped as regedit wraps it: after the first comma
// that brings the line to this many characters.
constexpr std::size_t kWrapColumn = 77;

// Every parse error names the source and a physical line number.
[[noreturn]] void Fail(const std::string& source, std::size_t line, const std::string& what) {
  throw MachineError(source + " line " + std::to_string(line) + ": " + what);
}

// A UTF-16LE byte order mark makes the rest decode as little-endian UTF-16, dropping an odd final
// byte; a UTF-8 mark is stripped; other bytes pass through as UTF-8.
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

// Trimming the carriage return makes CRLF files read like LF ones; an all-blank line becomes
// empty.
std::string Trim(std::string_view s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

// Empty text is not hex, so "dword:" with no digits fails.
bool IsHex(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// One logical line: a physical line, trimmed, with the continuation lines
// of a value joined to it.
struct Line {
  std::size_t number;              // the physical line it starts on
  std::string text;
  std::vector<std::size_t> joins;  // offsets in text where later physical lines begin

  // Counts the joins at or before the offset. Example: number 4 with joins at 10 and 25 gives 5
  // for offset 12 and 6 for offset 30.
  std::size_t NumberAt(std::size_t offset) const {
    std::size_t n = number;
    for (std::size_t j : joins) n += j <= offset ? 1 : 0;
    return n;
  }
};

std::vector<Line> LogicalLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  std::size_t number = 0;
  bool continuing = false;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(std::string_view(text).substr(pos, end - pos));
    // A final line without a newline sets pos past the end, and a trailing newline leaves no empty
    // extra line.
    pos = end + 1;
    ++number;
    if (continuing) {
      // The join offset is the text's length before appending, which is where the next physical
      // line starts in the joined text.
      lines.back().joins.push_back(lines.back().text.size());
      lines.back().text += line;
    } else {
      lines.push_back(Line{number, line, {}});
    }
    std::string& current = lines.back().text;
    // Only value lines continue; a comment or key line ending in a backslash does not.
    continuing = !current.empty() && current.back() == '\\' && (current[0] == '"' || current[0] == '@');
    // The backslash is dropped and the next line is appended directly; HexData's two leading
    // spaces are trimmed off, so bytes join right after the comma.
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
    // A backslash escapes whatever follows, so "\n" reads as a plain "n"; a backslash at the very
    // end is kept and the text is then unterminated.
    if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
    out.push_back(text[pos++]);
  }
  if (pos >= text.size()) Fail(source, line, "unterminated quoted text");
  ++pos;
  return out;
}

// Reads comma-separated hexadecimal bytes from line.text[pos...]; an error
// names the physical line of the bad byte.
std::vector<std::uint8_t> ParseHexBytes(const Line& line, std::size_t pos, const std::string& source) {
  const std::string& text = line.text;
  std::vector<std::uint8_t> out;
  // "hex:" with nothing after gives no bytes.
  if (pos == text.size()) return out;
  while (true) {
    std::size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    std::string item = Trim(std::string_view(text).substr(pos, end - pos));
    // An empty item, such as from "01,,02" or a trailing comma, fails; NumberAt finds the physical
    // line it sits on.
    if (item.empty()) Fail(source, line.NumberAt(pos), "missing hexadecimal byte");
    // At most two digits, so every byte fits.
    if (item.size() > 2 || !IsHex(item)) {
      Fail(source, line.NumberAt(pos), "bad hexadecimal byte '" + item + "'");
    }
    out.push_back(static_cast<std::uint8_t>(std::stoul(item, nullptr, 16)));
    if (end == text.size()) return out;
    pos = end + 1;
  }
}

void ParseValueLine(RegKey& key, const Line& line, const std::string& source) {
  const std::string& text = line.text;
  std::size_t pos = 0;
  std::string name;
  // "@" names the default value, stored under the empty name.
  if (text[0] == '@') {
    pos = 1;
  } else {
    name = ReadQuoted(text, pos, source, line.number);
  }
  if (pos >= text.size() || text[pos] != '=') Fail(source, line.number, "expected '=' after the value name");
  std::size_t dataStart = pos + 1;
  std::string data = text.substr(dataStart);
  std::u16string wideName = Utf8ToUtf16(name);
  // The whole remaining data must be one quoted string.
  if (!data.empty() && data[0] == '"') {
    std::size_t p = 0;
    std::string str = ReadQuoted(data, p, source, line.number);
    if (p != data.size()) Fail(source, line.number, "unexpected text after the string value");
    key.SetValue(wideName, REG_SZ, StringData(Utf8ToUtf16(str)));
  } else if (data.rfind("dword:", 0) == 0) {
    std::string digits = data.substr(6);
    // At most eight digits keep the value in 32 bits; it is stored little-endian, so
    // dword:0000001f gives 1f,00,00,00.
    if (digits.size() > 8 || !IsHex(digits)) Fail(source, line.number, "bad dword value '" + digits + "'");
    auto v = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    key.SetValue(wideName, REG_DWORD,
                 {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                  static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
  } else if (data.rfind("hex:", 0) == 0) {
    // The offset is into line.text, not into data, so that error lines from NumberAt stay right.
    key.SetValue(wideName, REG_BINARY, ParseHexBytes(line, dataStart + 4, source));
  } else if (data.rfind("hex(", 0) == 0) {
    std::size_t close = data.find("):");
    // Without "):" the type text is empty and fails the hex test below. Example: "hex(7):41,00"
    // gives close 5, type 7 and bytes from data offset 7.
    std::string typeText = close == std::string::npos ? "" : data.substr(4, close - 4);
    if (typeText.size() > 8 || !IsHex(typeText)) {
      Fail(source, line.number, "bad value type in '" + data.substr(0, 12) + "'");
    }
    auto type = static_cast<std::uint32_t>(std::stoul(typeText, nullptr, 16));
    key.SetValue(wideName, type, ParseHexBytes(line, dataStart + close + 2, source));
  } else if (data == "-") {
    // "-" deletes a value in a merge file; a stored hive holds no deletions.
    Fail(source, line.number, "value deletions do not belong in a stored hive");
  } else {
    Fail(source, line.number, "unrecognised value data '" + data.substr(0, 20) + "'");
  }
}

// Escapes exactly the two characters ReadQuoted unescapes; everything else is written as it is.
std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (char c : Utf16ToUtf8(text)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// line arrives holding its prefix, so the wrap column counts it. A line is broken only after a
// comma, never after the last byte, and continues with two spaces; empty data returns the prefix
// alone, which reads back as no bytes.
std::string HexData(std::string line, const std::vector<std::uint8_t>& data, bool wrap) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    char item[4];
    std::snprintf(item, sizeof item, "%02x", data[i]);
    line += item;
    if (i + 1 == data.size()) break;
    line += ',';
    if (wrap && line.size() >= kWrapColumn) {
      out += line + "\\\n";
      line = "  ";
    }
  }
  return out + line;
}

std::string ValueText(const RegValue& v, bool wrap) {
  std::string line = v.name.empty() ? "@=" : Quote(v.name) + "=";
  if (v.type == REG_SZ) {
    // A REG_SZ that StringText cannot decode falls through and is written as hex(1).
    if (auto text = StringText(v.data)) return line + Quote(*text);
  }
  // A REG_DWORD not exactly four bytes long is written as hex(4) so that no byte is lost.
  if (v.type == REG_DWORD && v.data.size() == 4) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x",
                  static_cast<unsigned>(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                                        (static_cast<unsigned>(v.data[3]) << 24)));
    return line + digits;
  }
  if (v.type == REG_BINARY) return HexData(line + "hex:", v.data, wrap);
  char prefix[20];
  // The type is written in lowercase hex without leading zeros, the form the "hex(" branch reads
  // back.
  std::snprintf(prefix, sizeof prefix, "hex(%x):", v.type);
  return HexData(line + prefix, v.data, wrap);
}

// A name with a line break cannot be written: the file would not read back.
void CheckStorableName(std::u16string_view name, const std::string& what) {
  // A line break would split the logical line on reading; the error shows it escaped as \n or \r.
  if (name.find_first_of(u"\r\n") == std::u16string_view::npos) return;
  std::string shown;
  for (char c : Utf16ToUtf8(name)) shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
  throw MachineError(what + " '" + shown + "' holds a line break, which a .reg file cannot store");
}

void WriteKeyBlock(const RegKey& key, const std::string& path, std::string& out) {
  out += "[" + path + "]\n";
  for (const auto& v : key.values()) {
    CheckStorableName(v.name, "value name");
    out += ValueText(v, true) + "\n";
  }
  // The blank line after each block is skipped on reading.
  out += "\n";
}

// Writes the keys below the root in tree order, without recursion.
void SerializeSubkeys(const RegKey& root, const std::string& rootPath, std::string& out) {
  struct Pending {
    const RegKey* key;
    std::string path;
  };
  std::vector<Pending> pending;
  auto pushSubkeys = [&pending](const RegKey& key, const std::string& path) {
    // Children are pushed in reverse so that popping visits them in their stored order, depth
    // first.
    for (auto sub = key.subkeys().rbegin(); sub != key.subkeys().rend(); ++sub) {
      pending.push_back({sub->get(), path + "\\" + Utf16ToUtf8((*sub)->name())});
    }
  };
  pushSubkeys(root, rootPath);
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    // The name is checked even for a key that is not written, since it still appears in the paths
    // of the keys below it.
    CheckStorableName(next.key->name(), "key name");
    // A key with no values is written only when listed; its subkeys are visited either way.
    if (next.key->listed() || !next.key->values().empty()) WriteKeyBlock(*next.key, next.path, out);
    pushSubkeys(*next.key, next.path);
  }
}

}  // namespace

RegistryStore RegistryStore::Parse(std::string_view bytes, const std::string& source) {
  RegistryStore store;
  RegKey* current = nullptr;
  bool headerSeen = false;
  for (const Line& line : LogicalLines(DecodeToUtf8(bytes))) {
    const std::string& text = line.text;
    // Blank and ";" comment lines are skipped both before and after the header.
    if (text.empty() || text[0] == ';') continue;
    if (!headerSeen) {
      // The first line with content must be the header.
      if (text != kHeader5 && text != kHeader4) {
        Fail(source, line.number, "not a registry file (expected \"" + std::string(kHeader5) + "\")");
      }
      headerSeen = true;
      continue;
    }
    if (text[0] == '[') {
      if (text.back() != ']') Fail(source, line.number, "key line without closing ']'");
      std::u16string path = Utf8ToUtf16(text.substr(1, text.size() - 2));
      // "[-" marks a key deletion, which a stored hive does not hold.
      if (!path.empty() && path[0] == u'-') Fail(source, line.number, "key deletions do not belong in a stored hive");
      std::u16string_view rest = StripHiveRoot(path);
      // An unchanged length means no hive prefix was stripped; only the bare root name is then
      // accepted.
      if (rest.size() == path.size() && !EqualsNoCase(path, kRootName)) {
        Fail(source, line.number, "key outside HKEY_LOCAL_MACHINE");
      }
      try {
        current = &store.CreateKey(rest);
      } catch (const MachineError& e) {
        // CreateKey's error is thrown again with this line's number.
        Fail(source, line.number, e.what());
      }
      continue;
    }
    if (text[0] != '"' && text[0] != '@') Fail(source, line.number, "expected a key or a value");
    if (current == nullptr) Fail(source, line.number, "value before the first key");
    ParseValueLine(*current, line, source);
  }
  if (!headerSeen) Fail(source, 1, "empty file, not a registry file");
  return store;
}

std::string RegistryStore::Serialize() const {
  std::string out = std::string(kHeader5) + "\n\n";
  std::string rootPath = Utf16ToUtf8(kRootName);
  // The root is written only when it holds values: every file names it anyway.
  if (!root_->values().empty()) WriteKeyBlock(*root_, rootPath, out);
  SerializeSubkeys(*root_, rootPath, out);
  return out;
}

// One unwrapped line, as one value's text with no continuation.
std::string RegValueLine(const RegValue& value) { return ValueText(value, false); }

}  // namespace vh
