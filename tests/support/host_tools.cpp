/*
 * Finds host tools by searching the folders of PATH and then fixed system folders. It runs them
 * through RunProgram and turns a nonzero exit into an exception that carries the command line, the
 * exit status and the output.
 */
#include "host_tools.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace vhtest {

std::string FindHostTool(const std::string& name) {
  std::string folders = "/usr/sbin:/sbin:/usr/bin:/bin";
  // The sbin folders come after PATH, so formatting tools there are found even when PATH leaves
  // them out.
  if (const char* path = std::getenv("PATH")) folders = std::string(path) + ":" + folders;
  std::istringstream list(folders);
  for (std::string folder; std::getline(list, folder, ':');) {
    std::string candidate = folder + "/" + name;
    // Empty PATH entries are skipped, and a candidate counts only if it is executable.
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error(name + " is not installed");
}

ProgramResult RunHostTool(const std::string& name, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) {
  ProgramResult result = RunProgram(FindHostTool(name), args, env);
  if (result.exitStatus != 0) {
    std::string command = name;
    for (const auto& a : args) command += " " + a;
    throw std::runtime_error(command + " failed (" + std::to_string(result.exitStatus) + "): " + result.out +
                             result.err);
  }
  return result;
}

}  // namespace vhtest
