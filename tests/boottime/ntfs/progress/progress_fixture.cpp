/*
 * Resets the progress globals to the values a run starts with, both before and after each test,
 * and opens the log as a test starts. It also reads the prefix as UTF-8 and converts text to the
 * log's line ends.
 */
#include "progress_fixture.h"

#include "text/utf.h"

namespace vhtest::progress {

void ResetProgressState() {
  llProgressMaximum = llProgressCurrent = llProgressPercentage = 0;
  llProgressFivePercent = 1;
  cProgress[0] = 0;
  for (auto& counter : glFileStats) counter = 0;
  lLast50 = 0;
}

ProgressTest::ProgressTest() {
  ResetProgressState();
  OpenLog();
}

ProgressTest::~ProgressTest() { ResetProgressState(); }

std::string ProgressTest::Prefix() const { return vh::Utf16ToUtf8(cProgress); }

std::string LogForm(const std::string& text) {
  std::string log;
  for (char c : text) {
    // Each line feed gets a carriage return before it, so "a\nb" becomes "a\r\nb".
    if (c == '\n') log += '\r';
    log += c;
  }
  return log;
}

}  // namespace vhtest::progress
