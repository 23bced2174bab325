// Wide text to the ANSI code page and UTF-8, as console programs write it.
#include <gtest/gtest.h>

#include <string>

#include "win32/win32api.h"

namespace vhtest {
namespace {

TEST(WideCharToMultiByte, ConvertsToTheAnsiCodePageWithQuestionMarksForTheRest) {
  char bytes[16] = {};
  // Length -1 converts the terminating zero too, so seven characters give a count of 8. The
  // character the ANSI code page lacks comes out as '?'.
  int count = WideCharToMultiByte(CP_ACP, 0, u"D\u00e9j\u00e0 \u20ac\u4e2d", -1, bytes, sizeof bytes, nullptr, nullptr);
  ASSERT_EQ(count, 8);
  EXPECT_EQ(std::string(bytes, 7), "D\xe9j\xe0 \x80?");
  EXPECT_EQ(bytes[7], '\0');
}

TEST(WideCharToMultiByte, CountsFirstAndRefusesABufferTooSmallUntouched) {
  // A null buffer of size 0 asks only for the count: é, t and é take 2, 1 and 2 bytes in UTF-8, 5
  // in all.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9t\u00e9", 3, nullptr, 0, nullptr, nullptr), 5);
  char bytes[4] = {'x', 'x', 'x', 'x'};
  // Four bytes are one short of the five needed, so the call returns 0 and nothing is written.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9t\u00e9", 3, bytes, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(bytes, 4), "xxxx");
}

TEST(WideCharToMultiByte, RefusesWrongArguments) {
  char bytes[4] = {};
  const char unknown = '#';
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, -1, bytes, 4, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a", -1, bytes, 4, &unknown, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // An unknown flag gets its own error code rather than the parameter error.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0x400, u"a", -1, bytes, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), 1004u);
}

}  // namespace
}  // namespace vhtest
