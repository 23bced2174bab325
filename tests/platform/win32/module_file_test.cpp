// The running program's file as the system names it.
#include <gtest/gtest.h>

#include <string>

#include "win32/win32api.h"

namespace vhtest {
namespace {

TEST(ModuleFileName, IsTheProgramsPathWithBackslashes) {
  WCHAR path[1024] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, 1024);
  std::u16string text(path);
  // The returned length counts the characters copied without the terminator, so it equals the
  // string's size.
  ASSERT_EQ(length, text.size());
  EXPECT_TRUE(text.ends_with(u"\\win32_tests"));
  EXPECT_EQ(text.find(u'/'), std::u16string::npos);
}

TEST(ModuleFileName, ABufferTooSmallGetsTheCutPath) {
  WCHAR full[1024] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, full, 1024), 4u);
  WCHAR path[5] = {};
  // With room for five the call returns 5 and fails with ERROR_INSUFFICIENT_BUFFER, yet the buffer
  // holds the first four characters and a terminator.
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(path), std::u16string(full, 4));
}

}  // namespace
}  // namespace vhtest
