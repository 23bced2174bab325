// machine run DIR [--clock real|virtual] PROGRAM [ARGS...]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "child_process.h"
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

void Unmoved(int) {}

// A terminal's Ctrl+C and Ctrl+\ reach every process of its foreground group:
// the program, which answers them as console events, and this command, which
// must outlive the program to report how it ended. A handler (unlike an
// ignored signal) does not pass on to the program.
void OutliveConsoleSignals() {
  struct sigaction action {};
  action.sa_handler = Unmoved;
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGQUIT, &action, nullptr);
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

  std::map<std::string, std::string> machineEnvironment = {{"VH_MACHINE", fs::absolute(dir).string()}};
  if (!clock.empty()) machineEnvironment["VH_CLOCK"] = clock;
  tools::ChildRun run;
  run.program = program.string();
  run.arguments = args;
  run.environment = tools::ChildEnvironment(machineEnvironment);
  std::string error;
  OutliveConsoleSignals();
  std::optional<tools::ChildResult> ended = tools::RunChild(run, error);
  if (!ended) throw CommandError(error);
  return ended->exitStatus;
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
