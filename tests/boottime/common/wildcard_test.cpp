// The wildcard comparison that exclusion patterns are matched with.
#include <gtest/gtest.h>

#include <string>

#include "WildCompare.h"

namespace {

struct Wild {
  const char16_t* name;
  const char16_t* pattern;
  BOOL bCase;
  BOOL match;
};

void PrintTo(const Wild& w, std::ostream* out) {
  auto narrow = [](const char16_t* s) {
    return s == nullptr ? std::string("(null)") : std::string(s, s + std::char_traits<char16_t>::length(s));
  };
  *out << narrow(w.name) << " ~ " << narrow(w.pattern) << " case " << w.bCase;
}

class WildCompare : public testing::TestWithParam<Wild> {};

TEST_P(WildCompare, MatchesAsTheWildcardsSay) {
  EXPECT_EQ(lStrWildCmp(GetParam().name, GetParam().pattern, GetParam().bCase), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(
    Exclusions, WildCompare,
    testing::Values(
        // The kernel file in a system directory, and the same name in the root.
        Wild{u"C:\\WINNT\\SYSTEM32\\NTOSKRNL.EXE", u"*:\\*\\NTOSKRNL.EXE", 0, 1},
        Wild{u"C:\\WINNT\\ntoskrnl.exe", u"*:\\*\\NTOSKRNL.EXE", 0, 1},
        Wild{u"C:\\NTOSKRNL.EXE", u"*:\\*\\NTOSKRNL.EXE", 0, 0},
        Wild{u"C:\\boot.ini", u"*:\\boot.ini", 0, 1}, Wild{u"D:\\BOOT.INI", u"*:\\boot.ini", 0, 1},
        Wild{u"C:\\DIR\\boot.ini", u"*:\\boot.ini", 0, 0},
        // A star and a literal: every name ending in the literal, and only those.
        Wild{u"A.TMP", u"*.TMP", 0, 1}, Wild{u".TMP", u"*.TMP", 0, 1}, Wild{u"A.TMP.X", u"*.TMP", 0, 0},
        Wild{u"TMP", u"*.TMP", 0, 0}, Wild{u"X.TMP.TMP", u"*.TMP", 0, 1},
        // The first fit after a star is taken; the matcher does not go back.
        Wild{u"ABCBXD", u"*B?D", 0, 0}, Wild{u"ABCD", u"*B?D", 0, 1}, Wild{u"AXAYC", u"*A?C", 0, 0},
        Wild{u"XAYC", u"*A*C", 0, 1},
        // A question mark right after a star cancels the star.
        Wild{u"XXB", u"*?B", 0, 0}, Wild{u"XB", u"*?B", 0, 1},
        Wild{u"A", u"?", 0, 1}, Wild{u"A", u"??", 0, 0}, Wild{u"AB", u"A?", 0, 1}, Wild{u"ABC", u"A?", 0, 0},
        Wild{u"A", u"A*", 0, 1}, Wild{u"ABC", u"A*", 0, 1}, Wild{u"X", u"*", 0, 1}, Wild{u"BA", u"A*", 0, 0},
        // Without wildcards: the whole name, any case.
        Wild{u"abc", u"ABC", 0, 1}, Wild{u"abcd", u"ABC", 0, 0}, Wild{u"ab", u"ABC", 0, 0},
        // Nothing to compare: no match.
        Wild{u"", u"*", 0, 0}, Wild{u"A", u"", 0, 0}, Wild{nullptr, u"*", 0, 0}, Wild{u"A", nullptr, 0, 0},
        // A case flag keeps the case significant.
        Wild{u"abc", u"ABC", 1, 0}, Wild{u"ABC", u"ABC", 1, 1}, Wild{u"A.TMP", u"*.tmp", 1, 0},
        Wild{u"A.tmp", u"*.tmp", 1, 1}));

TEST(DecimalDigit, OnlyZeroToNine) {
  for (char16_t c = u'0'; c <= u'9'; ++c) EXPECT_TRUE(isdecimaldigit(c));
  for (char16_t c : {u'/', u':', u'A', u' ', u'\0', u'\u0660', u'\uFF10'}) EXPECT_FALSE(isdecimaldigit(c));
}

}  // namespace
