// A test process on a fresh machine with the NTFS program's options at
// their defaults, an options echo to collect lines, and an excluded-file
// list with its first room.
#pragma once

#include <string>
#include <vector>

#include "RunOptions.h"
#include "runtime_fixture.h"

namespace vhtest::options {

class OptionsTest : public vhtest::RuntimeTest {
 protected:
  explicit OptionsTest(vh::MachineConfig config = {});
  ~OptionsTest() override;

  // Parses the words as the arguments after the program name.
  BOOL Parse(const std::vector<std::string>& words);
  std::string Echo() const;

  RunArguments run_{};
  int argc_ = 0;
};

// Clears the program-wide variables the options and exclusions use.
void ResetProgramGlobals();

}  // namespace vhtest::options
