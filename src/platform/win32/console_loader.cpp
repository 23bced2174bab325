/*
 * Prepares the process of a console program for its run and ends it afterwards.
 * AttachConsoleProgram opens the machine folder named by VH_MACHINE read-only and takes the clock
 * from its config, overridden by VH_CLOCK when that is set. It then attaches the process with the
 * known file systems. Each failure, including any std::exception, is reported on standard error
 * under the host program's file name and returns false. EndConsoleProgram detaches the process and
 * then exits with the given code.
 */
#include "win32/console_loader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fs/file_system_driver.h"
#include "machine/machine_error.h"
#include "machine/process.h"

namespace vh::win32 {

bool AttachConsoleProgram(const char* hostProgram) {
  std::string program = std::filesystem::path(hostProgram != nullptr ? hostProgram : "program").filename().string();
  const char* dir = std::getenv("VH_MACHINE");
  if (dir == nullptr || *dir == '\0') {
    std::fprintf(stderr, "%s: no machine to run on: set VH_MACHINE to a machine folder or use 'machine run'\n",
                 program.c_str());
    return false;
  }
  try {
    auto machine = Machine::Open(dir, MachineAccess::ReadOnly);
    ClockKind clock = machine->config().clock;
    const char* setting = std::getenv("VH_CLOCK");
    if (setting != nullptr && *setting != '\0') {
      auto chosen = ParseClockKind(setting);
      if (!chosen) {
        std::fprintf(stderr, "%s: VH_CLOCK is real or virtual, not '%s'\n", program.c_str(), setting);
        return false;
      }
      clock = *chosen;
    }
    Process::Attach(std::move(machine), clock, KnownFileSystems());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    return false;
  }
  return true;
}

void EndConsoleProgram(int exitCode) {
  Process::Detach();
  std::fflush(stdout);
  std::exit(exitCode);
}

}  // namespace vh::win32
