// A zudozezentation run now: the boot-time program that fits the volume's
// file system, started on the machine with the marker in place, its keyboard
// driven by the service (the prompt answered at once; Esc and its
// confirmation to stop), its screen appended to the service's log. The
// machine is not restarted when the program asks for it: the run just ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vh::service {

class VolumeJob {
 public:
  struct Start {
    std::filesystem::path program;  // the boot-time program's executable
    std::string commandLine;        // its native command line
    std::filesystem::path machineDir;
    std::string clock;          // "real" or "virtual"
    std::filesystem::path log;  // its screen is appended here
  };
  // Starts the program; ended runs on a thread of the job when it has ended,
  // with its exit status. False with the reason in error when it cannot start.
  bool Begin(const Start& start, std::function<void(int)> ended, std::string& error);
  // Asks the program to stop between files, through its own abort.
  void Stop();
  ~VolumeJob();

 private:
  std::mutex mutex_;
  pid_t pid_ = -1;
  int keys_ = -1;  // the program's keyboard input
  std::thread watch_;
};

}  // namespace vh::service
