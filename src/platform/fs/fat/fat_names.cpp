/*
 * Builds the name bytes of FAT directory entries and reads them back. MakeNameForm turns a
 * requested name into an 11-byte short name: either the name itself with case flags, or a made
 * name with a ~n tail that avoids the short names already taken. ShortNameChecksum of that short
 * name goes into every entry that LongNameEntries makes. ShortNameText and LongNamePart turn
 * stored bytes back into text.
 */
#include "fs/fat/fat_names.h"

#include <algorithm>

#include "text/utf.h"

namespace vh::fat {
namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr std::uint8_t kAttributeLongName = 0x0F;
constexpr std::uint8_t kLastLongEntry = 0x40;
constexpr std::size_t kCharOffsets[kLongNameCharsPerEntry] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Accepts upper-case letters, digits and the listed punctuation; callers upcase first, so
// lower-case letters pass in their upper form.
bool ShortNameChar(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
  return std::u16string_view(u"$%'-_@~`!(){}^#&").find(c) != std::u16string_view::npos;
}

bool IsLower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool IsUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool MixesCases(std::u16string_view part) {
  return std::any_of(part.begin(), part.end(), IsLower) && std::any_of(part.begin(), part.end(), IsUpper);
}

ShortName Compose(std::u16string_view base, std::u16string_view extension) {
  ShortName name;
  name.fill(' ');
  // Longer parts are cut at 8 and 3 characters, shorter ones keep the space padding, and each
  // character is narrowed to one byte.
  for (std::size_t i = 0; i < base.size() && i < 8; ++i) name[i] = static_cast<std::uint8_t>(base[i]);
  for (std::size_t i = 0; i < extension.size() && i < 3; ++i) name[8 + i] = static_cast<std::uint8_t>(extension[i]);
  return name;
}

// A valid 8.3 name apart from case: its parts, or false.
bool SplitEightDotThree(std::u16string_view name, std::u16string_view& base, std::u16string_view& extension) {
  // The first dot splits the name, so "a.b.c" gets the extension "b.c", which is then rejected
  // because a dot is not a short-name character.
  const std::size_t dot = name.find(u'.');
  base = name.substr(0, dot);
  extension = dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  // A trailing dot, as in "A.", does not make an 8.3 name.
  if (dot != std::u16string_view::npos && extension.empty()) return false;
  auto valid = [](char16_t c) { return ShortNameChar(UpcaseChar(c)) && c < 0x80; };
  return std::all_of(base.begin(), base.end(), valid) && std::all_of(extension.begin(), extension.end(), valid);
}

// The characters a made short name keeps of a part: spaces and dots
// dropped, others that a short name cannot hold as '_'.
std::u16string ShortNamePart(std::u16string_view part) {
  std::u16string out;
  for (char16_t c : part) {
    if (c == u' ' || c == u'.') continue;
    const char16_t upper = UpcaseChar(c);
    out += upper < 0x80 && ShortNameChar(upper) ? upper : u'_';
  }
  return out;
}

}  // namespace

std::uint8_t ShortNameChecksum(const ShortName& name) {
  std::uint8_t sum = 0;
  // Each step rotates the 8-bit sum right by one bit and adds the next byte, modulo 256.
  for (std::uint8_t c : name) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
  return sum;
}

std::u16string ShortNameText(const ShortName& name, std::uint8_t caseFlags) {
  std::string raw(name.begin(), name.end());
  if (static_cast<std::uint8_t>(raw[0]) == 0x05) raw[0] = static_cast<char>(0xE5);  // a first byte 0xE5, stored as 0x05
  auto trimmed = [](std::string part) { return part.erase(part.find_last_not_of(' ') + 1); };
  std::u16string base = AnsiToUtf16(trimmed(raw.substr(0, 8)));
  std::u16string extension = AnsiToUtf16(trimmed(raw.substr(8)));
  auto lower = [](std::u16string& part) {
    // Only ASCII A to Z are lowered, by adding 32.
    for (char16_t& c : part) c = IsUpper(c) ? static_cast<char16_t>(c + 32) : c;
  };
  if (caseFlags & kLowerCaseBase) lower(base);
  if (caseFlags & kLowerCaseExtension) lower(extension);
  return extension.empty() ? base : base + u"." + extension;
}

bool ValidLongName(std::u16string_view name) {
  if (name.empty() || name.size() > kLongestName || name.back() == u' ' || name.back() == u'.') return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) {
    return c < 0x20 || std::u16string_view(u"\"*/:<>?\\|").find(c) != std::u16string_view::npos;
  });
}

NameForm MakeNameForm(std::u16string_view name, const std::vector<ShortName>& taken) {
  NameForm form;
  std::u16string_view base;
  std::u16string_view extension;
  if (SplitEightDotThree(name, base, extension)) {
    form.shortName = Compose(UpcaseString(base), UpcaseString(extension));
    form.needsLongName = MixesCases(base) || MixesCases(extension);
    if (!form.needsLongName) {
      if (std::any_of(base.begin(), base.end(), IsLower)) form.caseFlags |= kLowerCaseBase;
      if (std::any_of(extension.begin(), extension.end(), IsLower)) form.caseFlags |= kLowerCaseExtension;
    }
    return form;
  }
  form.needsLongName = true;
  // Leading dots and spaces are dropped; a name made only of them leaves an empty view.
  const std::u16string_view trimmed = name.substr(std::min(name.find_first_not_of(u". "), name.size()));
  const std::size_t dot = trimmed.rfind(u'.');
  // The last dot splits the name: "My File.backup" gives the base "MYFILE" once the space is
  // dropped, and the extension "BAC" after the cut to 3.
  std::u16string madeBase = ShortNamePart(trimmed.substr(0, dot));
  const std::u16string madeExtension =
      ShortNamePart(dot == std::u16string_view::npos ? std::u16string_view() : trimmed.substr(dot + 1)).substr(0, 3);
  if (madeBase.empty()) madeBase = u"_";
  for (std::uint32_t n = 1;; ++n) {
    const std::u16string tail = u"~" + Utf8ToUtf16(std::to_string(n));
    // The base keeps at most 6 characters, and fewer as the tail grows: "MYFILE" with ~1 gives
    // "MYFILE~1", with ~10 "MYFIL~10". The loop ends only at a short name not in taken.
    const std::size_t keep = std::min<std::size_t>(madeBase.size(), std::min<std::size_t>(6, 8 - tail.size()));
    form.shortName = Compose(madeBase.substr(0, keep) + tail, madeExtension);
    if (std::find(taken.begin(), taken.end(), form.shortName) == taken.end()) return form;
  }
}

std::vector<std::uint8_t> LongNameEntries(std::u16string_view name, std::uint8_t checksum) {
  // One entry per 13 characters, rounded up: a 23-character name needs 2 entries, an empty name
  // none.
  const std::size_t count = (name.size() + kLongNameCharsPerEntry - 1) / kLongNameCharsPerEntry;
  std::vector<std::uint8_t> bytes(count * kEntryBytes, 0);
  for (std::size_t ordinal = count; ordinal >= 1; --ordinal) {
    std::uint8_t* entry = bytes.data() + (count - ordinal) * kEntryBytes;
    entry[0] = static_cast<std::uint8_t>(ordinal | (ordinal == count ? kLastLongEntry : 0));
    entry[11] = kAttributeLongName;
    entry[13] = checksum;
    for (std::size_t j = 0; j < kLongNameCharsPerEntry; ++j) {
      const std::size_t at = (ordinal - 1) * kLongNameCharsPerEntry + j;
      // After the name's last character come one 0 terminator and then 0xFFFF padding. For 23
      // characters the first entry holds characters 13 to 22, the 0 at 23 and 0xFFFF at 24 and 25.
      // A name that fills its last entry exactly gets no terminator.
      const char16_t c = at < name.size() ? name[at] : at == name.size() ? u'\0' : u'\xFFFF';
      entry[kCharOffsets[j]] = static_cast<std::uint8_t>(c);
      entry[kCharOffsets[j] + 1] = static_cast<std::uint8_t>(c >> 8);
    }
  }
  return bytes;
}

std::u16string LongNamePart(const std::uint8_t* entry) {
  std::u16string part;
  for (std::size_t offset : kCharOffsets) {
    const auto c = static_cast<char16_t>(entry[offset] | (entry[offset + 1] << 8));
    // The terminator ends the part, so the padding after it is never read.
    if (c == u'\0') break;
    part += c;
  }
  return part;
}

}  // namespace vh::fat
