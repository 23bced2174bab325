/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and upper-cases UTF-16 units for
 * case-blind comparison. The two Append helpers each encode one code point and are shared by the
 * UTF converters. The ANSI pair uses one 32-entry table both ways: it is indexed on the way in and
 * searched on the way out. Malformed input never throws: undecodable bytes or units become U+FFFD,
 * and unmappable characters become '?'. EqualsNoCase and UpcaseString both go through UpcaseChar,
 * so a change to its mapping changes every comparison built on them.
 */
#include "text/utf.h"

#include <array>

namespace vh {
namespace {

// Windows-1252 bytes 0x80-0x9F; 0 marks a byte without a character.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Picks the shortest form by range. For example, U+00E9 is below 0x800, so it gives the two bytes
// 0xC3 and 0xA9, from 0xC0 | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Code points from 0x10000 on are split into a surrogate pair. For example, U+1F600 minus 0x10000
// is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    // Starts as U+FFFD, and a lead byte that matches no pattern keeps it with len 1, so each such
    // byte becomes one replacement character.
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      // A sequence cut off by the end of the text is not decoded. Only its lead byte is consumed,
      // as U+FFFD, and the bytes after it are examined again as leads.
      if (i + len > text.size()) {
        len = 1;
      } else {
        // Keeps the payload bits of the lead byte: 0x7F >> len leaves 5 bits for len 2, 4 bits for
        // len 3 and 3 bits for len 4.
        char32_t v = b & (0x7F >> len);
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
          auto c = static_cast<unsigned char>(text[i + k]);
          if ((c & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          v = (v << 6) | (c & 0x3F);
        }
        if (ok) {
          cp = v;
        } else {
          // On a bad continuation byte only the lead is skipped, so that byte is read again as a
          // possible lead of its own.
          len = 1;
        }
      }
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one is joined and both units are consumed; any other
    // surrogate unit, whether lone or wrongly paired, becomes U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b < 0xA0) {
      char16_t c = kCp1252High[b - 0x80];
      out.push_back(c != 0 ? c : char16_t{0xFFFD});
    } else {
      out.push_back(b);
    }
  }
  return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // Units below 0x80 and from 0xA0 to 0xFF are written as the same byte. Every other unit is
    // looked up by linear search, and a 0 entry in the table can never match because units below
    // 0x80 were already handled.
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char mapped = '?';
    for (std::size_t k = 0; k < kCp1252High.size(); ++k) {
      if (kCp1252High[k] == c) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out.push_back(mapped);
  }
  return out;
}

char16_t UpcaseChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // Latin Extended-A: pairs of capital and small letters.
  if (c >= 0x100 && c <= 0x17F) {
    // In most of this block the capitals are even and the small letters odd, so 0x101 gives 0x100.
    // In 0x139-0x148 and 0x179-0x17E the pairing is shifted and the small letters are even, so
    // 0x13A gives 0x139.
    bool oddSmall = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (oddSmall) return (c & 1) == 0 ? static_cast<char16_t>(c - 1) : c;
    return (c & 1) == 1 ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 0x20);  // Greek
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);                // Cyrillic
  // This range sits 0x50 above its capitals rather than 0x20, so 0x450 maps to 0x400.
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);  // full-width Latin
  return c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // UpcaseChar maps one unit to exactly one unit, so strings of different lengths can never
  // compare equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpcaseChar(a[i]) != UpcaseChar(b[i])) return false;
  }
  return true;
}

std::u16string UpcaseString(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = UpcaseChar(c);
  return out;
}

}  // namespace vh
