/*
 * Sets up and tears down the options tests. Each fixture first resets the program-wide option and
 * exclusion variables, then allocates the options echo buffer that ParseRunOptions writes into.
 * Parse puts a program name in front of the test's words and hands them to ParseRunOptions. Echo
 * reads the collected echo back as UTF-8.
 */
#include "options_fixture.h"

#include <cstring>

#include "text/utf.h"

namespace vhtest::options {

// Runs both on construction and on destruction, so no handle, pointer or excluded-record count
// left by one test reaches the next.
void ResetProgramGlobals() {
  SetRunOptionDefaults();
  hOptions = nullptr;
  ptOptions = nullptr;
  hExcludedFrns = nullptr;
  pExcludedFrns = nullptr;
  llUsedFrns = llMaxFrns = 0;
}

OptionsTest::OptionsTest(vh::MachineConfig config) : RuntimeTest(config) {
  ResetProgramGlobals();
  // The echo buffer must exist before any Parse call, because ParseRunOptions appends its echo
  // lines there.
  EXPECT_TRUE(AllocateMemory(2050, &hOptions, &ptOptions));
}

OptionsTest::~OptionsTest() { ResetProgramGlobals(); }

BOOL OptionsTest::Parse(const std::vector<std::string>& words) {
  // The program name takes argv[0], so argc_ is always one more than the number of words. An empty
  // word list gives argc_ 1.
  std::vector<std::string> arguments{"EarlyNtfs"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  // A null entry after the last argument ends argv, as it does for a C main.
  argv.push_back(nullptr);
  argc_ = static_cast<int>(arguments.size());
  return ParseRunOptions(argc_, argv.data(), run_);
}

std::string OptionsTest::Echo() const { return vh::Utf16ToUtf8(ptOptions); }

}  // namespace vhtest::options
