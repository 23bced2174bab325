/*
 * Keeps the process's one Process in a function-local static slot: Attach replaces it, Detach
 * destroys it, and Current ends the program with status 3 when nothing is attached, so callers
 * need no null checks. The constructor ties the namespace to the process clock and reads the fault
 * plan from the machine's settings.
 */
#include "machine/process.h"

#include <cstdio>
#include <cstdlib>

namespace vh {
namespace {

std::unique_ptr<Process>& Slot() {
  static std::unique_ptr<Process> process;
  return process;
}

}  // namespace

Process& Process::Current() {
  if (!Slot()) {
    std::fputs("platform: this program was started without a machine\n", stderr);
    std::exit(3);
  }
  return *Slot();
}

bool Process::IsAttached() { return Slot() != nullptr; }

void Process::Attach(std::unique_ptr<Machine> machine, ClockKind clock, FileSystems fileSystems) {
  Slot().reset(new Process(std::move(machine), clock, std::move(fileSystems)));
}

void Process::Detach() { Slot().reset(); }

// names_, heap_ and volumeWrites_ read machine_ and clock_, which are declared first and so are
// built before them.
Process::Process(std::unique_ptr<Machine> machine, ClockKind clock, FileSystems fileSystems)
    : machine_(std::move(machine)),
      clock_(clock),
      names_(machine_->config(), std::move(fileSystems), &clock_),
      heap_(machine_->config().heapLimit),
      volumeWrites_(FaultPlanFromEnvironment(machine_->config().fault), machine_->dir()) {}

void Process::End(int status) {
  volumeWrites_.RecordCount();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace vh
