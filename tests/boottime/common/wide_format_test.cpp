/*
 * Runs the runtime's swprintf on wide formats and compares the output as UTF-8. The cases cover
 * conversions, widths, padding and a null string. They also check that %ld and %lx show only the
 * low 32 bits, while %I64d and %lld print the full width. The last test checks how output is cut
 * at the end of a buffer.
 */
#include <gtest/gtest.h>

#include <climits>

#include "WideFormat.h"
#include "text/utf.h"

namespace {

template <typename... Args>
std::string Format(const char16_t* format, const Args&... args) {
  // 128 characters hold every expected text here with room to spare.
  WCHAR out[128];
  swprintf(out, format, args...);
  return vh::Utf16ToUtf8(out);
}

TEST(WideFormat, ConversionsWidthsAndPadding) {
  EXPECT_EQ(Format(u"%s:%ld->%s", u"GetFrs", 120, u"ReadFile"), "GetFrs:120->ReadFile");
  EXPECT_EQ(Format(u"[%08lx]", 0xBEEFu), "[0000beef]");
  EXPECT_EQ(Format(u"[%8ld]", -42), "[     -42]");
  EXPECT_EQ(Format(u"[%08ld]", -42), "[-0000042]");
  EXPECT_EQ(Format(u"[%02lx]", 7), "[07]");
  EXPECT_EQ(Format(u"[%-12s]", u"NTFS"), "[NTFS        ]");
  EXPECT_EQ(Format(u"[%2d]", 5), "[ 5]");
  EXPECT_EQ(Format(u"%c%c", u'C', static_cast<WCHAR>(':')), "C:");
  EXPECT_EQ(Format(u"100%% %x", 255), "100% ff");
  EXPECT_EQ(Format(u"[%s]", nullptr), "[(null)]");
  EXPECT_EQ(Format(u"%s", u"\u00e9t\u00e9"), "\u00e9t\u00e9");
}

TEST(WideFormat, NumbersShowTheirLowThirtyTwoBits) {
  const long long frn = 0x100000005LL;
  EXPECT_EQ(Format(u"#%ld", frn), "#5");
  // 0xFFFFFFFF keeps only its low 32 bits, which are all ones, and %ld reads them as signed,
  // giving -1; in the same way 0x100000005 shows as 5.
  EXPECT_EQ(Format(u"%ld", 0xFFFFFFFFLL), "-1");
  EXPECT_EQ(Format(u"%lx", -1LL), "ffffffff");
  EXPECT_EQ(Format(u"%I64d %lld", frn, LLONG_MIN), "4294967301 -9223372036854775808");
  EXPECT_EQ(Format(u"%ld", INT_MIN), "-2147483648");
}

TEST(WideFormat, OutputIsCutToTheBufferAndTerminated) {
  WCHAR out[6];
  // Eight characters go into six slots: five are kept, the sixth holds the terminator, and -1
  // reports the cut.
  EXPECT_EQ(swprintf(out, u"%s", u"abcdefgh"), -1);
  EXPECT_EQ(std::u16string(out), u"abcde");
  EXPECT_EQ(swprintf(out, u"ab"), 2);
}

}  // namespace
