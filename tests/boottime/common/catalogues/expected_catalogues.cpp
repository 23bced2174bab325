/*
 * Builds each program's expected catalogue as an ordered map from the shared tables; a later entry
 * with the same number overwrites an earlier one.
 */
#include "catalogue_texts.h"

namespace vhtest::catalogues {

std::map<ULONG, const char16_t*> NtfsCatalogue() {
  std::map<ULONG, const char16_t*> texts;
  for (std::size_t i = 0; i < kNtfsTextCount; ++i) texts[kNtfsTexts[i].id] = kNtfsTexts[i].text;
  return texts;
}

std::map<ULONG, const char16_t*> FatCatalogue() {
  std::map<ULONG, const char16_t*> texts;
  for (std::size_t i = 0; i < kNtfsTextCount; ++i) {
    // FAT keeps the NTFS texts below kFatOwnTextsFrom; its own table is applied afterwards, so it
    // also replaces any lower number it lists.
    if (kNtfsTexts[i].id < kFatOwnTextsFrom) texts[kNtfsTexts[i].id] = kNtfsTexts[i].text;
  }
  for (std::size_t i = 0; i < kFatDifferenceCount; ++i) texts[kFatDifferences[i].id] = kFatDifferences[i].text;
  return texts;
}

}  // namespace vhtest::catalogues
