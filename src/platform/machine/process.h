// The running program's view of its machine: the machine folder it was
// started on, its clock, handles, heap and object names. One per process.
#pragma once

#include <memory>
#include <vector>

#include "machine/clock.h"
#include "machine/handle_table.h"
#include "machine/heap.h"
#include "machine/machine.h"
#include "machine/object_namespace.h"
#include "machine/volume_write_faults.h"
#include "machine/waits.h"

namespace vh {

// Exit statuses with which a process tells the boot simulation what the
// system was asked to do.
inline constexpr int kExitRestart = 200;
inline constexpr int kExitPowerOff = 201;

class Process {
 public:
  // The attached process; ends the program with a message when there is none.
  static Process& Current();
  static bool IsAttached();
  // Binds this process to an opened machine, with the clock it runs on and
  // the file systems that mount its volumes.
  static void Attach(std::unique_ptr<Machine> machine, ClockKind clock, FileSystems fileSystems);
  static void Detach();

  Machine& machine() { return *machine_; }
  Clock& clock() { return clock_; }
  HandleTable& handles() { return handles_; }
  ObjectNamespace& names() { return names_; }
  Heap& heap() { return heap_; }
  std::vector<TimedSource*>& sources() { return sources_; }
  VolumeWriteFaults& volumeWrites() { return volumeWrites_; }

  bool shutdownPrivilege() const { return shutdownPrivilege_; }
  void set_shutdownPrivilege(bool enabled) { shutdownPrivilege_ = enabled; }

  // Leaves the count of volume writes, flushes the console and ends the
  // process with the status.
  [[noreturn]] void End(int status);

 private:
  Process(std::unique_ptr<Machine> machine, ClockKind clock, FileSystems fileSystems);

  std::unique_ptr<Machine> machine_;
  Clock clock_;
  HandleTable handles_;
  ObjectNamespace names_;
  Heap heap_;
  std::vector<TimedSource*> sources_;
  VolumeWriteFaults volumeWrites_;
  bool shutdownPrivilege_ = false;
};

}  // namespace vh
