// The texts each catalogue must hold, by number.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "wintypes.h"

namespace vhtest::catalogues {

struct CatalogueText {
  ULONG id;
  const char16_t* text;  // null: the text is ours to word
};

extern const CatalogueText kNtfsTexts[];
extern const std::size_t kNtfsTextCount;
extern const CatalogueText kFatDifferences[];
extern const std::size_t kFatDifferenceCount;

// The number of the first FAT text that no longer follows the NTFS catalogue.
inline constexpr ULONG kFatOwnTextsFrom = 160;

// The expected catalogue of each program, from the tables above.
std::map<ULONG, const char16_t*> NtfsCatalogue();
std::map<ULONG, const char16_t*> FatCatalogue();

}  // namespace vhtest::catalogues
