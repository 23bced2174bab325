// Compiles a resource script into a resource section.
#pragma once

#include "wintypes.h"

#include <string>
#include <vector>

namespace vh::rc {

struct CompileResult {
  std::vector<BYTE> section;
  std::vector<std::string> inputs;  // the script and every file it named
};

// Files named in the script are looked for beside the script, then in each
// of includeDirs in order. Icon images become RT_ICON resources numbered
// from 1 in script order; each ICON statement becomes an RT_GROUP_ICON
// resource listing them. Throws ScriptError (about the script) or
// std::runtime_error (about a file).
CompileResult CompileScript(const std::string& scriptPath, const std::vector<std::string>& includeDirs);

}  // namespace vh::rc
