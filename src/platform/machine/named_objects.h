// Named objects shared by every process of one machine: the machine's one
// object directory, \BaseNamedObjects. Each object is a small file in the
// machine folder's events/ folder, its name made from the object's name and
// the suffix of its type, holding its state, e.g. for an event and a semaphore
//   kind=manual state=signalled kept=no
//   kind=semaphore count=1 maximum=1 kept=no
// Events and semaphores share the one namespace: a name belongs to one object.
// Every handle holds a shared lock on its object's file; an object exists
// while a handle holds it, or while it is kept (made by the machine command
// for a person playing another program). A process that dies drops its
// locks, so its objects vanish with it as on the real system. State changes
// are made under an exclusive lock on events/.lock, reads under a shared one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ntstatus.h"

namespace vh {

enum class NamedObjectType { Event, Semaphore };

// What the store keeps of one object. An event: its kind and whether it is
// signalled; a semaphore: its count and maximum.
struct NamedObjectState {
  NamedObjectType type = NamedObjectType::Event;
  bool manualReset = true;
  bool signalled = false;
  bool kept = false;
  std::int32_t count = 0;
  std::int32_t maximum = 0;
};

// A handle's hold on a stored object: the object lasts at least as long.
class NamedObjectHold {
 public:
  ~NamedObjectHold();
  NamedObjectHold(const NamedObjectHold&) = delete;
  NamedObjectHold& operator=(const NamedObjectHold&) = delete;

  const std::u16string& name() const { return name_; }
  NamedObjectState Read() const;
  // Changes the state under the store's lock; gives the state before.
  NamedObjectState Change(const std::function<void(NamedObjectState&)>& change);

 private:
  friend class NamedObjectStore;
  NamedObjectHold(std::filesystem::path folder, std::u16string name, NamedObjectType type, int fd);

  std::filesystem::path folder_;
  std::u16string name_;
  NamedObjectType type_;
  int fd_;
};

// The named objects of a machine. Names are those inside \BaseNamedObjects;
// the "Global\" and "Local\" prefixes name the same one directory. Failures
// are native statuses: an empty name STATUS_OBJECT_NAME_INVALID, a name
// with a further "\" STATUS_OBJECT_PATH_NOT_FOUND, one too long
// STATUS_NAME_TOO_LONG, a folder that cannot be written STATUS_ACCESS_DENIED,
// a name that an object of another type has STATUS_OBJECT_TYPE_MISMATCH.
class NamedObjectStore {
 public:
  explicit NamedObjectStore(const std::filesystem::path& machineDir);

  // Makes the object with the initial state, or opens the one of that name:
  // then its state is left alone and the status is STATUS_OBJECT_NAME_EXISTS,
  // or STATUS_OBJECT_NAME_COLLISION when openExisting is false.
  NTSTATUS Create(std::u16string_view name, const NamedObjectState& initial, bool openExisting,
                  std::unique_ptr<NamedObjectHold>& out);
  // STATUS_OBJECT_NAME_NOT_FOUND when no object has the name.
  NTSTATUS Open(std::u16string_view name, NamedObjectType type, std::unique_ptr<NamedObjectHold>& out);

  // For the machine command: an object that lasts without any handle, until
  // Discard. Keep refuses a name that exists (STATUS_OBJECT_NAME_COLLISION).
  NTSTATUS Keep(std::u16string_view name, NamedObjectState initial);
  NTSTATUS Discard(std::u16string_view name, NamedObjectType type);
  // The objects of the type that exist now, in name order, with their states.
  std::vector<std::pair<std::u16string, NamedObjectState>> List(NamedObjectType type);
  std::optional<NamedObjectState> Find(std::u16string_view name, NamedObjectType type);

 private:
  // Makes the object's file, or opens the existing one; fd holds its lock.
  NTSTATUS Make(std::u16string_view name, const NamedObjectState& initial, bool openExisting, int& fd);

  std::filesystem::path folder_;
};

// The name inside \BaseNamedObjects of a full object name, or
// STATUS_OBJECT_PATH_NOT_FOUND for a name in no object directory.
NTSTATUS BaseNamedObjectName(std::u16string_view objectName, std::u16string_view& name);

}  // namespace vh
