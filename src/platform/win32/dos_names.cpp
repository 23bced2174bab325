/*
 * Parses Win32 names into a drive letter or an object name under \DosDevices. Each public function
 * copies the name with slashes turned into backslashes, strips one "\\.\" or "\\?\" prefix, and
 * then checks the rest by hand. Only ASCII letters count as drive letters.
 */
#include "win32/dos_names.h"

#include <string_view>

namespace vh::win32 {
namespace {

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Is only ever given an ASCII letter: a small letter is moved down to its capital, and a capital
// is kept.
char Upper(char16_t c) { return static_cast<char>(c >= u'a' ? c - (u'a' - u'A') : c); }

std::u16string WithBackslashes(LPCWSTR name) {
  std::u16string text(name);
  for (auto& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

// Removes a "\\.\" or "\\?\" prefix; tells whether it was the device prefix.
std::u16string_view StripPrefix(std::u16string_view text, bool& devicePrefix) {
  devicePrefix = false;
  if (text.size() >= 4 && text[0] == u'\\' && text[1] == u'\\' && (text[2] == u'.' || text[2] == u'?') &&
      text[3] == u'\\') {
    devicePrefix = text[2] == u'.';
    text.remove_prefix(4);
  }
  return text;
}

}  // namespace

std::optional<std::u16string> ObjectNameOf(LPCWSTR fileName) {
  if (fileName == nullptr) return std::nullopt;
  std::u16string text = WithBackslashes(fileName);
  bool device = false;
  std::u16string_view rest = StripPrefix(text, device);
  if (rest.size() < 2 || !IsLetter(rest[0]) || rest[1] != u':') return std::nullopt;
  // Only the device prefix names the volume itself; a bare "X:" would be the
  // current folder of drive X, which this machine does not keep.
  if (rest.size() == 2 && !device) return std::nullopt;
  // For example, "C:/dir/f" gives \DosDevices\C:\dir\f, "\\.\C:" gives \DosDevices\C:, and "C:dir"
  // gives nothing. The drive letter keeps its case here.
  if (rest.size() > 2 && rest[2] != u'\\') return std::nullopt;
  return u"\\DosDevices\\" + std::u16string(rest);
}

std::optional<char> DriveOfRoot(LPCWSTR rootName) {
  if (rootName == nullptr) return std::nullopt;
  std::u16string text = WithBackslashes(rootName);
  bool device = false;
  std::u16string_view rest = StripPrefix(text, device);
  // Exactly three units must follow the prefix, so "\\.\c:\" gives 'C' while "C:\dir" gives
  // nothing.
  if (rest.size() != 3 || !IsLetter(rest[0]) || rest[1] != u':' || rest[2] != u'\\') return std::nullopt;
  return Upper(rest[0]);
}

std::optional<char> DriveOfPath(LPCWSTR pathName) {
  if (pathName == nullptr) return std::nullopt;
  std::u16string text = WithBackslashes(pathName);
  bool device = false;
  std::u16string_view rest = StripPrefix(text, device);
  if (rest.size() < 3 || !IsLetter(rest[0]) || rest[1] != u':' || rest[2] != u'\\') return std::nullopt;
  return Upper(rest[0]);
}

}  // namespace vh::win32
