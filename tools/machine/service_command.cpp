// machine service DIR start [--clock real|virtual] | machine service DIR stop
// Starts the stand-in of the product's service in the background, or stops
// the one that runs on the machine (its console is closed: it stops a
// running job through the program's own abort, then ends).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "child_process.h"
#include "machine/machine.h"
#include "subcommands.h"

namespace vh::tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServiceClassFile = "{F12FCA3B-35CB-45F1-845D-8C824C505003}";
// Bounds on the host's time for a service to come up or go.
constexpr auto kPatience = std::chrono::seconds(30);
constexpr auto kLook = std::chrono::milliseconds(10);

fs::path Registration(const std::string& dir) { return fs::path(dir) / "com" / "classes" / kServiceClassFile; }

// The process the machine's class registration names for the service.
std::optional<pid_t> RegisteredService(const std::string& dir) {
  std::ifstream in(Registration(dir));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("pid=", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(4)));
  }
  return std::nullopt;
}

// Signal 0 only probes. Success, or EPERM for a process that exists but cannot be signalled,
// counts as alive.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

int Start(const std::string& dir, const std::string& clock) {
  // A registration whose process has ended does not block a new start.
  if (auto running = RegisteredService(dir); running && Alive(*running)) {
    throw CommandError("the service already runs on this machine (pid " + std::to_string(*running) + ")");
  }
  std::error_code ec;
  // The service program is looked for beside this tool's own executable.
  fs::path program = fs::read_symlink("/proc/self/exe", ec).parent_path() / "VhService";
  // The path is made absolute so it does not depend on the service's working directory. VH_CLOCK
  // is set only when --clock was given.
  std::map<std::string, std::string> environment = {{"VH_MACHINE", fs::absolute(dir).string()}};
  if (!clock.empty()) environment["VH_CLOCK"] = clock;
  std::vector<std::string> env = tools::ChildEnvironment(environment);
  std::vector<char*> envp;
  // The pointers point into env's strings, so env must outlive the spawn; the array ends with a
  // null pointer.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string name = "VhService";
  char* argv[] = {name.data(), nullptr};

  fs::path log = fs::path(dir) / "vh-service.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin reads /dev/null and stdout appends to the log. stderr is then duplicated from stdout, so
  // this open must come first for both to reach the log.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: a terminal's Ctrl+C does not reach the background service.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  // posix_spawn returns the error number rather than setting errno, so strerror takes failed.
  int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
  // Both are destroyed before the error check, so a failed spawn frees them too.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) throw CommandError("cannot start " + program.string() + ": " + std::strerror(failed));

  for (auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
    // The service is up only when the registration names exactly this pid; a leftover registration
    // from another process does not count.
    if (RegisteredService(dir) == pid) {
      std::cout << "service started (pid " << pid << "), its log in " << log.string() << "\n";
      return kExitDone;
    }
    int status = 0;
    // WNOHANG reaps the child if it has ended, so an early death is reported at once instead of
    // after 30 seconds.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      throw CommandError("the service ended before it served; see " + log.string());
    }
    std::this_thread::sleep_for(kLook);
  }
  throw CommandError("the service did not register its class in time; see " + log.string());
}

int Stop(const std::string& dir) {
  auto pid = RegisteredService(dir);
  if (!pid || !Alive(*pid)) throw CommandError("no service runs on this machine");
  ::kill(*pid, SIGTERM);
  // This process is not the service's parent and cannot wait for it, so it polls with signal 0
  // every 10 ms.
  for (auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
    if (!Alive(*pid)) {
      std::cout << "service stopped\n";
      return kExitDone;
    }
    std::this_thread::sleep_for(kLook);
  }
  throw CommandError("the service (pid " + std::to_string(*pid) + ") did not end in time");
}

struct ServiceWords {
  std::string dir, action;
  std::optional<std::string> clock;
};

int RunService(const ServiceWords& words) {
  // The clock word is checked before the machine is opened.
  if (words.clock && !ParseClockKind(*words.clock)) {
    throw UsageError("--clock is real or virtual, not '" + *words.clock + "'");
  }
  // The opened machine is dropped at once; only the opening itself matters here, and it comes
  // before start or stop acts.
  Machine::Open(words.dir, MachineAccess::ReadOnly);
  if (words.action == "start") return Start(words.dir, words.clock.value_or(""));
  if (words.action == "stop") {
    if (words.clock) throw UsageError("--clock goes with start");
    return Stop(words.dir);
  }
  throw UsageError("service takes start or stop, not '" + words.action + "'");
}

}  // namespace

Subcommand AddServiceCommand(CLI::App& machine) {
  CLI::App* service = AddSubcommand(machine, "service",
                                    "  machine service DIR start [--clock real|virtual] | machine service DIR stop\n"
                                    "      starts the product's service on the machine in the background, or stops\n"
                                    "      it; its log is DIR/vh-service.log\n");
  // Shared so the parsed values outlive this function and reach both the option bindings and the
  // run closure.
  auto words = std::make_shared<ServiceWords>();
  service->add_option("DIR", words->dir)->required();
  service->add_option("ACTION", words->action)->required();
  service->add_option("--clock", words->clock);
  return {service, [words] { return RunService(*words); }};
}

}  // namespace vh::tool
