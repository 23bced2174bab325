// Named events shared by every process of one machine. Each event is a small
// file in the machine folder's events/ folder holding its kind and state, e.g.
//   kind=manual state=signalled kept=no
// Every handle holds a shared lock on its event's file; an event exists while
// a handle holds it, or while it is kept (made by the machine command for a
// person playing another program). A process that dies drops its locks, so
// its events vanish with it as on the real system. State changes are made
// under an exclusive lock on events/.lock, reads under a shared one.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/kernel_object.h"
#include "wintypes.h"

namespace vh::win32 {

struct EventState {
  bool manualReset = true;
  bool signalled = false;
  bool kept = false;
};

// An open handle's view of a named event.
class NamedEvent : public KernelObject {
 public:
  NamedEvent(std::filesystem::path folder, std::u16string name, int holdFd, bool manualReset, ACCESS_MASK access);
  ~NamedEvent() override;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  const std::u16string& name() const { return name_; }
  ACCESS_MASK access() const { return access_; }
  bool manualReset() const { return manualReset_; }

  bool Signalled() const override;
  // An auto-reset event is reset by the wait it satisfies.
  void Acquire() override;
  void Set();
  void Reset();

 private:
  std::filesystem::path folder_;
  std::u16string name_;
  int holdFd_;
  bool manualReset_;
  ACCESS_MASK access_;
};

// The events/ folder of a machine.
class EventFolder {
 public:
  explicit EventFolder(const std::filesystem::path& machineDir);

  // Opens the event with this name, or makes it when there is none; existed
  // tells which. Nothing, with a Win32 error, when the name is not valid or
  // the folder cannot be written.
  std::shared_ptr<NamedEvent> Create(std::u16string_view name, bool manualReset, bool initialState,
                                     ACCESS_MASK access, bool& existed, DWORD& error);
  std::shared_ptr<NamedEvent> Open(std::u16string_view name, ACCESS_MASK access, DWORD& error);

  // For the machine command: an event that lasts without any handle, until
  // Discard. Keep refuses a name that exists (ERROR_ALREADY_EXISTS).
  bool Keep(std::u16string_view name, bool manualReset, bool initialState, DWORD& error);
  bool Discard(std::u16string_view name, DWORD& error);
  // The events that exist now, in name order, with their states.
  std::vector<std::pair<std::u16string, EventState>> List();
  std::optional<EventState> Find(std::u16string_view name);

 private:
  std::filesystem::path folder_;
};

// The file name an event name is kept under, or nothing with a Win32 error:
// "Global\" and "Local\" prefixes name the one namespace of the machine.
std::optional<std::string> EventFileName(std::u16string_view name, DWORD& error);

}  // namespace vh::win32
