// The system's message texts that programs show for the statuses they meet.
#include <gtest/gtest.h>

#include "temp_machine.h"
#include "win32/win32api.h"

namespace vhtest {
namespace {

struct MessageCase {
  DWORD status;
  const char16_t* text;  // nullptr: no text
};

class SystemMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SystemMessages, AreFoundForTheStatusesProgramsReport) {
  WCHAR buffer[260];
  // Asks for the system text of the status, with no inserts, in a 260-character buffer; the result
  // is the length without the terminator.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      GetParam().status, 0, buffer, 260, nullptr);
  if (GetParam().text == nullptr) {
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    return;
  }
  // A found text ends with CR LF after the sentence.
  const std::u16string expected = std::u16string(GetParam().text) + u"\r\n";
  EXPECT_EQ(std::u16string(buffer, length), expected);
  // The text is terminated right after its length.
  EXPECT_EQ(buffer[length], u'\0');
}

// A plain Win32 code and its HRESULT form give the same text; a status without a text fails with
// ERROR_MR_MID_NOT_FOUND.
INSTANTIATE_TEST_SUITE_P(
    Statuses, SystemMessages,
    ::testing::Values(MessageCase{5, u"Access is denied."}, MessageCase{0x80070005u, u"Access is denied."},
                      MessageCase{0x80070057u, u"A parameter is not valid."},
                      MessageCase{0x800706BAu, u"The remote procedure call server cannot be reached."},
                      MessageCase{0x80040154u, u"The class is not registered."},
                      MessageCase{0x80010108u, u"The object called has disconnected from its clients."},
                      MessageCase{0x80004005u, u"The operation failed for an unspecified reason."},
                      MessageCase{0x80040064u, u"The data format is not valid."}, MessageCase{0xC0000019u, nullptr},
                      MessageCase{0x8007FFFFu, nullptr}));

TEST(SystemMessageBuffers, ATextThatDoesNotFitIsNotCutShort) {
  WCHAR buffer[20] = {u'x'};
  // Text 5 with its CR LF is 19 characters and needs a terminator too: with room for 19 the call
  // fails without writing, and with 20 it returns 19.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buffer, 19, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(buffer[0], u'x');
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buffer, 20, nullptr), 19u);
}

TEST(SystemMessageBuffers, OnlyTheSystemsTextsIntoTheCallersBufferAreOffered) {
  WCHAR buffer[64];
  // Both other modes are refused with ERROR_INVALID_PARAMETER: text from a caller's string, and a
  // buffer the call would allocate.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"text", 0, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 5, 0, buffer, 64, nullptr),
      0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace vhtest
