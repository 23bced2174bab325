// A program of the build started as a child process that runs beside the
// test: the test reads its output line by line as it comes, sends it
// signals, and waits for its end. The child leads a process group of its
// own, so a signal can reach it and everything it starts, as a terminal's
// Ctrl+C reaches its foreground group.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vhtest {

class StartedProgram {
 public:
  // Starts path with the arguments; env entries are added to (or replace)
  // the test's own environment. Standard input is empty; standard error is
  // the test's.
  StartedProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {});
  // Ends a child that still runs (SIGKILL to its group) and reaps it.
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // The next line of standard output without its line break; nothing once
  // the output has ended.
  std::optional<std::string> ReadLine();
  // Reads lines until one equals line; false when the output ends first.
  bool WaitForLine(const std::string& line);
  void Signal(int signal) const;
  void SignalGroup(int signal) const;
  // The exit status (128 + signal number when a signal ended it); the rest
  // of the output is kept for Output().
  int Wait();
  // The output read after the last line ReadLine gave, once Wait has returned.
  const std::string& Output() const { return rest_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string rest_;
  std::optional<int> status_;
};

}  // namespace vhtest
