// Names in FAT directories: the 8.3 short name in its 11-byte form with the
// case flags of the system's FAT file system, the long name spread over VFAT
// entries that carry the short name's checksum, and the short name made for
// a long one as the system makes it (the first six characters and a ~1 tail).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vh::fat {

using ShortName = std::array<std::uint8_t, 11>;  // base padded to 8, extension padded to 3

// Bits of a short entry's byte 12: the base or the extension is shown in lower case.
inline constexpr std::uint8_t kLowerCaseBase = 0x08;
inline constexpr std::uint8_t kLowerCaseExtension = 0x10;

inline constexpr std::size_t kLongNameCharsPerEntry = 13;
inline constexpr std::size_t kLongestName = 255;

std::uint8_t ShortNameChecksum(const ShortName& name);

// "NAME.EXT" as a directory listing shows it, in lower case where the flags say.
std::u16string ShortNameText(const ShortName& name, std::uint8_t caseFlags);

// 1 to 255 characters, none of them a control character or one of "*/:<>?\|,
// and no trailing space or dot.
bool ValidLongName(std::u16string_view name);

struct NameForm {
  ShortName shortName{};
  std::uint8_t caseFlags = 0;
  bool needsLongName = false;  // the short name alone cannot give the name back
};

// The short name of a new entry: the name itself when it is a valid 8.3 name
// (a long name only when a part mixes cases), otherwise one made from it with
// the first free numeric tail among `taken`.
NameForm MakeNameForm(std::u16string_view name, const std::vector<ShortName>& taken);

// The long-name entries of `name`, 32 bytes each, in the order a directory
// holds them: the last part (ordinal with 0x40) first.
std::vector<std::uint8_t> LongNameEntries(std::u16string_view name, std::uint8_t checksum);

// The 13 characters one long-name entry holds, without the terminator and
// the padding that follow the name's end.
std::u16string LongNamePart(const std::uint8_t* entry);

}  // namespace vh::fat
