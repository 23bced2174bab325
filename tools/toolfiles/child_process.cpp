/*
 * Runs host programs as child processes with posix_spawn. RunChild copies the argument and
 * environment strings so it can pass pointer arrays into them. When capturing, it sends standard
 * input to /dev/null and output and errors to unnamed temporary files, waits for the child, then
 * reads the files back. ChildEnvironment builds an environment from this process's own, and
 * FindHostProgram finds executables.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace vh::tools {
namespace {

// A file without a name: removed as soon as it is made, it lives while its
// descriptor is open. -1 with error set on failure.
int UnnamedFile(std::string& error) {
  // mkstemp replaces the XXXXXX in place, so name must be a writable buffer.
  std::string name = (std::filesystem::temp_directory_path() / "vh-child-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return -1;
  }
  ::unlink(name.c_str());
  return fd;
}

std::string ReadFromStart(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// The null-terminated pointer array that posix_spawn takes; it points into words.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  // The pointers stay valid only while words is neither resized nor destroyed, which is why
  // RunChild passes its own copies.
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

int WaitFor(pid_t pid) {
  int status = 0;
  // Retries when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& entries,
                                          const std::string& dropPrefix) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // The prefix is dropped first, so an entry from entries is kept even if its name has the
    // prefix.
    if (!dropPrefix.empty() && name.rfind(dropPrefix, 0) == 0) continue;
    if (entries.count(name) == 0) environment.push_back(entry);
  }
  // Entries from the map come last, in name order, and replace any inherited ones of the same
  // name.
  for (const auto& [name, value] : entries) environment.push_back(name + "=" + value);
  return environment;
}

std::optional<std::string> FindHostProgram(const std::string& name) {
  std::string folders = ::getenv("PATH") != nullptr ? ::getenv("PATH") : "";
  folders += ":/usr/local/sbin:/usr/sbin:/sbin";
  std::size_t start = 0;
  // Using <= lets the segment after the last colon be checked; empty segments, as from '::', are
  // skipped.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    const std::string path = folder + "/" + name;
    if (!folder.empty() && ::access(path.c_str(), X_OK) == 0) return path;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<ChildResult> RunChild(const ChildRun& run, std::string& error) {
  const bool capture = run.streams == ChildStreams::Captured;
  int output = -1;
  int errors = -1;
  // If the second file cannot be made, the first is closed before returning.
  if (capture && ((output = UnnamedFile(error)) < 0 || (errors = UnnamedFile(error)) < 0)) {
    if (output >= 0) ::close(output);
    return std::nullopt;
  }
  std::vector<std::string> arguments = run.arguments;
  std::vector<std::string> environment = run.environment;
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Files let the parent wait first and read afterwards, since the child's writes cannot fill a
  // file and block the way they could fill a pipe.
  if (capture) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
  }
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, run.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildResult result;
  // posix_spawn returns an error number instead of setting errno, and the message below uses that
  // number.
  if (spawned == 0) result.exitStatus = WaitFor(pid);
  // The captured files are read and closed even when the start failed, before the error is
  // returned.
  if (capture) {
    result.output = ReadFromStart(output);
    result.errors = ReadFromStart(errors);
    ::close(output);
    ::close(errors);
  }
  if (spawned != 0) {
    error = "cannot start " + run.program + ": " + std::strerror(spawned);
    return std::nullopt;
  }
  return result;
}

}  // namespace vh::tools
