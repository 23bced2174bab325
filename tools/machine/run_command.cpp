// machine run DIR [--clock real|virtual] PROGRAM [ARGS...]
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "machine/machine.h"
#include "subcommands.h"

namespace vh::tool {
namespace {

namespace fs = std::filesystem;

bool Executable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A name with a slash is a path; a bare name is looked for beside this
// command (where the build puts the programs), then on the PATH.
fs::path FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (!Executable(name)) throw CommandError("no program " + name);
    return name;
  }
  std::error_code ec;
  fs::path beside = fs::read_symlink("/proc/self/exe", ec).parent_path() / name;
  if (!ec && Executable(beside)) return beside;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    if (end > start && Executable(candidate)) return candidate;
    start = end + 1;
  }
  throw CommandError("no program " + name + " beside machine or on the PATH");
}

struct RunWords {
  std::string dir;
  std::optional<std::string> clock;
};

// args: the program and its own arguments, untouched.
int Run(const RunWords& words, const std::vector<std::string>& args) {
  const std::string& dir = words.dir;
  std::string clock = words.clock.value_or("");
  if (words.clock && !ParseClockKind(clock)) throw UsageError("--clock is real or virtual, not '" + clock + "'");
  if (args.empty()) throw UsageError("run takes a program after the machine folder");
  // Refuses a folder that is no machine before anything starts.
  Machine::Open(dir, MachineAccess::ReadOnly);
  fs::path program = FindProgram(args[0]);

  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::string machine = fs::absolute(dir).string();
  pid_t child = ::fork();
  if (child < 0) throw CommandError(std::string("cannot start a process: ") + std::strerror(errno));
  if (child == 0) {
    ::setenv("VH_MACHINE", machine.c_str(), 1);
    if (!clock.empty()) ::setenv("VH_CLOCK", clock.c_str(), 1);
    ::execv(program.c_str(), argv.data());
    std::fprintf(stderr, "machine: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw CommandError(std::string("lost the program: ") + std::strerror(errno));
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

Subcommand AddRunCommand(CLI::App& machine) {
  CLI::App* run =
      AddSubcommand(machine, "run",
                    "  machine run DIR [--clock real|virtual] PROGRAM [ARGS...]\n"
                    "      runs a program of the build on the machine and ends with its exit status\n"
                    "      (128 + N when signal N ended it); PROGRAM is a path, or a name looked for\n"
                    "      beside this command and then on the PATH\n");
  auto words = std::make_shared<RunWords>();
  run->add_option("DIR", words->dir)->required();
  run->add_option("--clock", words->clock);
  // The program's name ends the parsing: its own arguments reach it untouched.
  run->prefix_command();
  return {run, [words, run] { return Run(*words, run->remaining()); }};
}

}  // namespace vh::tool
