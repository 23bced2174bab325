// The host's own tools (mkfs.fat, mtools, mkntfs, mkfs.ext4, fsck.fat, ...)
// run from tests, found on the PATH or in the system folders.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run_program.h"

namespace vhtest {

// The tool's full path; throws std::runtime_error when it is not installed.
std::string FindHostTool(const std::string& name);

// Runs the tool; throws std::runtime_error with its output when it fails.
ProgramResult RunHostTool(const std::string& name, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {});

}  // namespace vhtest
