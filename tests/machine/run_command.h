// Runs the built machine command as a child process and collects its exit
// status and output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

// The child gets the test's own environment.
extern char** environ;

namespace vhtest {

struct CommandResult {
  // Also -1 when posix_spawn fails, since no child is waited for.
  int status = -1;  // the exit status, or -1 when the command did not exit
  std::string out;
  std::string err;
};

// stdin comes from /dev/null, and stdout and stderr go to files in a temporary folder that are
// read once the child has ended. The folder is removed when the function returns.
inline CommandResult RunMachineCommand(const std::vector<std::string>& args) {
  TempFolder outputs;
  std::string outPath = (outputs.path() / "out").string();
  std::string errPath = (outputs.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // argv[0] is the command path itself; data() gives the writable char* that posix_spawn expects,
  // and `words` must outlive the spawn.
  std::vector<std::string> words{MACHINE_COMMAND};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  CommandResult result;
  if (posix_spawn(&pid, MACHINE_COMMAND, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal is not WIFEXITED, so the status stays -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadBytes(outPath);
  result.err = ReadBytes(errPath);
  return result;
}

}  // namespace vhtest
