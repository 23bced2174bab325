/*
 * Starts a child with posix_spawn in a process group of its own, with standard input read from
 * /dev/null and standard output sent into a pipe. ReadLine cuts lines out of the buffer rest_ and
 * refills it from the pipe. Wait drains the rest of the pipe into the same buffer before it reaps
 * the child. Once the child is reaped, status_ is set, and the destructor kills the group only
 * while status_ is still unset.
 */
#include "started_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "child_process.h"

namespace vhtest {
namespace {

// The returned pointers point into words, which must outlive them and stay unchanged. The trailing
// null ends argv or envp.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

StartedProgram::StartedProgram(const std::string& path, const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  std::vector<std::string> arguments = {path};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<std::string> environment = vh::tools::ChildEnvironment(env);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Process group 0 makes the child's own pid its group id, so -pid_ names the whole group.
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned = ::posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  out_ = pipe[0];
  if (spawned != 0) {
    ::close(out_);
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(spawned));
  }
}

StartedProgram::~StartedProgram() {
  if (!status_) {
    ::kill(-pid_, SIGKILL);
    Wait();
  }
  ::close(out_);
}

std::optional<std::string> StartedProgram::ReadLine() {
  for (;;) {
    std::size_t end = rest_.find('\n');
    if (end != std::string::npos) {
      std::string line = rest_.substr(0, end);
      rest_.erase(0, end + 1);
      return line;
    }
    char buffer[512];
    ssize_t got = ::read(out_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    rest_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool StartedProgram::WaitForLine(const std::string& line) {
  for (auto next = ReadLine(); next; next = ReadLine()) {
    if (*next == line) return true;
  }
  return false;
}

void StartedProgram::Signal(int signal) const { ::kill(pid_, signal); }

void StartedProgram::SignalGroup(int signal) const { ::kill(-pid_, signal); }

int StartedProgram::Wait() {
  if (status_) return *status_;
  char buffer[512];
  // Reads until end of file; a read error other than EINTR stops the draining early.
  for (ssize_t got; (got = ::read(out_, buffer, sizeof buffer)) != 0;) {
    if (got > 0) rest_.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives 128 plus the signal number, for example 137 for SIGKILL.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return *status_;
}

}  // namespace vhtest
