// Runs a program of the build as a child process and collects what it did.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vhtest {

struct ProgramResult {
  int exitStatus = -1;  // the exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs path with the arguments; env entries are added to (or replace) the
// test's own environment. Standard input is empty.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {});

}  // namespace vhtest
