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

void Process::Attach(std::unique_ptr<Machine> machine, ClockKind clock) {
  Slot().reset(new Process(std::move(machine), clock));
}

void Process::Detach() { Slot().reset(); }

Process::Process(std::unique_ptr<Machine> machine, ClockKind clock)
    : machine_(std::move(machine)),
      clock_(clock),
      names_(machine_->config(), &clock_),
      heap_(machine_->config().heapLimit) {}

void Process::End(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace vh
