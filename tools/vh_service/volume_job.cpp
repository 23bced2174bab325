/*
 * Starts a boot-time program as a child process. Its input comes from a pipe, and its output and
 * errors are appended to the log. The confirmation keys go into the pipe before the program asks
 * for them. A watch thread waits for the child, closes the pipe's write end under mutex_ and
 * reports the exit status through the ended callback. Stop types the abort keys into the same
 * pipe, and the destructor waits for the watch thread.
 */
#include "volume_job.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "child_process.h"

namespace vh::service {
namespace {

// The program's answer to "run now?", typed before it asks.
constexpr char kConfirmation[] = "y\n";
// Esc between files, then yes to "abort?".
constexpr char kAbort[] = "esc,y\n";

void WriteKeys(int fd, const char* keys) {
  // keys_ is -1 once the watch thread has closed the pipe after the program ended.
  if (fd < 0) return;
  std::size_t length = std::strlen(keys);
  // A program that has ended leaves a closed pipe: nothing to tell it then.
  (void)!::write(fd, keys, length);
}

}  // namespace

bool VolumeJob::Begin(const Start& start, std::function<void(int)> ended, std::string& error) {
  int keys[2];
  // O_CLOEXEC keeps the write end out of the child, so it sees end of input once the parent closes
  // it. The descriptors dup2'd onto 0, 1 and 2 drop the flag.
  if (::pipe2(keys, O_CLOEXEC) != 0) {
    error = std::string("no pipe: ") + std::strerror(errno);
    return false;
  }
  int log = ::open(start.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) {
    error = "cannot write " + start.log.string() + ": " + std::strerror(errno);
    ::close(keys[0]);
    ::close(keys[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, keys[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
  std::vector<std::string> arguments = {start.program.filename().string()};
  // The VH_ settings give the child its machine, command line, clock and scripted keyboard.
  std::vector<std::string> environment = tools::ChildEnvironment({{"VH_MACHINE", start.machineDir.string()},
                                                                  {"VH_COMMAND_LINE", start.commandLine},
                                                                  {"VH_CLOCK", start.clock},
                                                                  {"VH_KEYBOARD", "script-input"}},
                                                                 "VH_");
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, start.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(keys[0]);
  ::close(log);
  // Both ends the parent no longer needs are closed before the error check, so a failed spawn
  // leaks only the write end, which is closed here.
  if (spawned != 0) {
    error = "cannot start " + start.program.string() + ": " + std::strerror(spawned);
    ::close(keys[1]);
    return false;
  }
  std::lock_guard lock(mutex_);
  pid_ = pid;
  keys_ = keys[1];
  WriteKeys(keys_, kConfirmation);
  // The thread's lock waits until Begin releases mutex_, so keys_ is set before it can be closed.
  watch_ = std::thread([this, pid, ended = std::move(ended)] {
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard closing(mutex_);
      ::close(keys_);
      keys_ = -1;
    }
    // A normal exit gives its code, a death by signal gives 128 plus the signal number, for
    // example 9 gives 137.
    ended(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  });
  return true;
}

void VolumeJob::Stop() {
  std::lock_guard lock(mutex_);
  WriteKeys(keys_, kAbort);
}

VolumeJob::~VolumeJob() {
  // Blocks until the program has exited and the callback has returned.
  if (watch_.joinable()) watch_.join();
}

}  // namespace vh::service
