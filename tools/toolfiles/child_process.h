// Starting a program as a child process and waiting for it to end, for the
// tools and the tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vh::tools {

// This process's environment as NAME=value entries, with the given entries
// added or replacing those of the same name. Entries whose name begins with
// dropPrefix are left out first when dropPrefix is not empty.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& entries,
                                          const std::string& dropPrefix = {});

enum class ChildStreams {
  Inherited,  // the child shares this process's standard streams
  Captured,   // standard input is empty; output and errors come back in the result
};

struct ChildRun {
  std::string program;                 // the path started
  std::vector<std::string> arguments;  // the whole argument vector: the name the program sees comes first
  std::vector<std::string> environment = ChildEnvironment({});
  ChildStreams streams = ChildStreams::Inherited;
};

struct ChildResult {
  int exitStatus = -1;  // the exit status, or 128 + signal number
  std::string output;   // captured standard output
  std::string errors;   // captured standard error
};

// The full path of a host program searched in PATH and then in the system
// folders that PATH may leave out (/usr/sbin, /sbin); nullopt when not found.
std::optional<std::string> FindHostProgram(const std::string& name);

// Runs the program and waits for it. nullopt with error set when it cannot
// be started.
std::optional<ChildResult> RunChild(const ChildRun& run, std::string& error);

}  // namespace vh::tools
