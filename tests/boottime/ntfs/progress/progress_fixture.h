// A test process on a fresh machine with the progress state of a run's
// start, a log on A: and the screen captured.
#pragma once

#include <string>

#include "ProgressDisplay.h"
#include "runtime_fixture.h"

namespace vhtest::progress {

// The progress, the last-files table and the move counters as a run starts them.
void ResetProgressState();

class ProgressTest : public vhtest::RuntimeTest {
 protected:
  ProgressTest();
  ~ProgressTest() override;

  void StartScreen() { ::testing::internal::CaptureStdout(); }
  std::string Screen() { return ::testing::internal::GetCapturedStdout(); }
  std::string Prefix() const;
};

// Text as the log holds it: every line end a carriage return and line feed.
std::string LogForm(const std::string& text);

}  // namespace vhtest::progress
