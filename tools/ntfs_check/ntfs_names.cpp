/*
 * Turns on-disk UTF-16LE names into UTF-8 text and maps attribute type codes to their names.
 * NameToUtf8 reads each 16-bit unit and joins a high surrogate with a following low one into one
 * code point. It passes every other unit, paired or not, to AppendUtf8.
 */
#include "ntfs_names.h"

#include <cstdio>
#include <cstring>

namespace vh::ntfs_check {
namespace {

// Picks the UTF-8 length from the size of the code point: below 0x80 one byte, below 0x800 two,
// below 0x10000 three, and four otherwise. For example, U+00E9 (233) becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Names inside damaged records may sit at odd offsets: read them bytewise.
std::uint32_t UnitAt(const ntfschar* name, std::size_t index) {
  ntfschar unit;
  std::memcpy(&unit, name + index, sizeof unit);
  return le16_to_cpu(unit);
}

}  // namespace

std::string NameToUtf8(const ntfschar* name, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t unit = UnitAt(name, i);
    // The i + 1 < length test keeps a high surrogate at the end of the name from reading past it,
    // so that unit is written on its own.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length) {
      std::uint32_t low = UnitAt(name, i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        // For 0xD83D followed by 0xDE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
        // the low unit is then skipped.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

std::string AttributeTypeName(std::uint32_t type) {
  switch (type) {
    case 0x10: return "$STANDARD_INFORMATION";
    case 0x20: return "$ATTRIBUTE_LIST";
    case 0x30: return "$FILE_NAME";
    case 0x40: return "$OBJECT_ID";
    case 0x50: return "$SECURITY_DESCRIPTOR";
    case 0x60: return "$VOLUME_NAME";
    case 0x70: return "$VOLUME_INFORMATION";
    case 0x80: return "$DATA";
    case 0x90: return "$INDEX_ROOT";
    case 0xA0: return "$INDEX_ALLOCATION";
    case 0xB0: return "$BITMAP";
    case 0xC0: return "$REPARSE_POINT";
    case 0xD0: return "$EA_INFORMATION";
    case 0xE0: return "$EA";
    case 0x100: return "$LOGGED_UTILITY_STREAM";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "attribute 0x%X", type);
      return text;
    }
  }
}

}  // namespace vh::ntfs_check
