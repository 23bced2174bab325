// The program's catalogue holds exactly the texts the operator must see,
// under their numbers, and answers unknown numbers with the not-found text.
// Built once for each program.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "StringTable.h"
#include "catalogue_texts.h"
#include "text/utf.h"

namespace {

using vhtest::catalogues::FatCatalogue;
using vhtest::catalogues::NtfsCatalogue;

// Chooses the expected catalogue at compile time, so this one source checks either program's
// StringTable.
std::map<ULONG, const char16_t*> Expected() {
#ifdef BOOT_FAT
  return FatCatalogue();
#else
  return NtfsCatalogue();
#endif
}

std::string Utf8(const char16_t* text) { return vh::Utf16ToUtf8(text); }

// Walks StringTable and the ordered map side by side: the map is sorted by number, so table
// position i must hold the i-th smallest number. A null expected text only demands that some text
// exists.
TEST(Catalogue, EveryPositionHoldsItsNumberAndText) {
  const auto expected = Expected();
  ASSERT_EQ(expected.size(), kStringTableEntries);
  auto it = expected.begin();
  for (ULONG i = 0; i < kStringTableEntries; ++i, ++it) {
    SCOPED_TRACE(i);
    EXPECT_EQ(StringTable[i].ulStringID, it->first);
    ASSERT_NE(StringTable[i].ptcString, nullptr);
    if (it->second != nullptr) {
      EXPECT_EQ(Utf8(StringTable[i].ptcString), Utf8(it->second));
    }
  }
  // The map's largest number must be the sentinel, so the table ends with it.
  EXPECT_EQ(std::prev(expected.end())->first, kStringTableSentinel);
  EXPECT_TRUE(IsStringTableOK());
}

TEST(Catalogue, EveryNumberIsFoundWithItsOwnText) {
  for (const auto& [id, text] : Expected()) {
    // Zero is answered with the not-found text (see UnknownNumbers), the sentinel only ends the
    // table, and null texts have no wording to compare.
    if (id == 0 || id == kStringTableSentinel || text == nullptr) continue;
    SCOPED_TRACE(id);
    LPCWSTR found = GetString(id);
    EXPECT_NE(found, StringError);
    EXPECT_EQ(Utf8(found), Utf8(text));
  }
}

// Text 2 must contain the maker's name and exactly one line break pair, at its very end: the first
// newline sits two characters before the end.
TEST(Catalogue, SecondBannerLineNamesTheMakerAndEndsWithAnEmptyLine) {
  std::string banner = Utf8(GetString(2));
  EXPECT_NE(banner.find("Brackmoor"), std::string::npos);
  ASSERT_GE(banner.size(), 3u);
  EXPECT_EQ(banner.substr(banner.size() - 2), "\n\n");
  EXPECT_EQ(banner.find('\n'), banner.size() - 2);
}

struct Unknown {
  ULONG id;
  const char* text;
};

class UnknownNumbers : public testing::TestWithParam<Unknown> {};

// Besides the wording, the pointer must equal StringError, so a miss can be recognised by address.
TEST_P(UnknownNumbers, GetTheNotFoundTextWithTheirNumber) {
  LPCWSTR found = GetString(GetParam().id);
  EXPECT_EQ(found, StringError);
  EXPECT_EQ(Utf8(found), GetParam().text);
}

// Numbers past the last one the program has, the sentinel's included.
#ifdef BOOT_FAT
constexpr Unknown kPastTheLast{214, "Failed to find string 214"};
#else
constexpr Unknown kPastTheLast{204, "Failed to find string 204"};
#endif

INSTANTIATE_TEST_SUITE_P(Catalogue, UnknownNumbers,
                         testing::Values(Unknown{0, "Failed to find string 0"}, kPastTheLast,
                                         Unknown{9999, "Failed to find string 9999"},
                                         Unknown{10000, "Failed to find string 10000"}));

// Two different unknown numbers return the same pointer, whose text names the later number: each
// miss rewrites one shared buffer, so a caller must copy the text before the next lookup.
TEST(Catalogue, UnknownNumbersShareOneBuffer) {
  LPCWSTR first = GetString(0);
  LPCWSTR second = GetString(kLastStringID + 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Utf8(first), "Failed to find string " + std::to_string(kLastStringID + 1));
}

}  // namespace
