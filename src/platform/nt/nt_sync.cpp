// Events, semaphores, waits and delays on the process's clock. A named event
// or semaphore lives in the machine's named-object store, shared by every
// process of the machine.
#include <memory>
#include <optional>

#include "machine/named_event.h"
#include "machine/named_semaphore.h"
#include "machine/process.h"
#include "nt/nt_names.h"
#include "nt/ntapi.h"

using vh::KernelObject;
using vh::Process;

namespace {

// Native time-outs: negative values are relative 100-ns intervals, positive
// values absolute system times; no time-out means for ever.
std::optional<std::int64_t> RelativeTicks(PLARGE_INTEGER timeout) {
  if (timeout == nullptr) return std::nullopt;
  // Example: -10,000,000 is one second from now and gives 10,000,000 ticks. Zero gives no wait. An
  // absolute time already past gives 0 rather than a negative count.
  if (timeout->QuadPart <= 0) return -timeout->QuadPart;
  return std::max<std::int64_t>(0, timeout->QuadPart - Process::Current().clock().SystemTime());
}

// The process-wide execution state, starting at ES_CONTINUOUS.
EXECUTION_STATE g_executionState = ES_CONTINUOUS;

// The object's name inside \BaseNamedObjects. Names relative to a directory
// handle have nothing to resolve against: this machine has no directory objects.
NTSTATUS ObjectName(POBJECT_ATTRIBUTES attributes, std::u16string& fullName, std::u16string_view& name) {
  if (attributes->RootDirectory != nullptr) return STATUS_OBJECT_TYPE_MISMATCH;
  // Callers keep fullName in scope next to name, since name comes out of BaseNamedObjectName
  // called with fullName.
  fullName = vh::nt::ToString(attributes->ObjectName);
  return vh::BaseNamedObjectName(fullName, name);
}

// Serves both NtSetEvent and NtClearEvent. The status comes from the object's SetState, and
// previousState is written, as 1 or 0, only when that status is not an error.
NTSTATUS ChangeEvent(HANDLE handle, bool signalled, PLONG previousState) {
  auto object = Process::Current().handles().Get(handle);
  if (!object) return STATUS_INVALID_HANDLE;
  bool previous = false;
  NTSTATUS status = object->SetState(signalled, previous);
  if (!NtError(status) && previousState != nullptr) *previousState = previous ? 1 : 0;
  return status;
}

}  // namespace

// With no attribute record or no name, the event is private and reachable only through the handle
// returned here. With a name it goes to the machine's store, along with whether OBJ_OPENIF was
// given. NotificationEvent means manual reset; every other type resets itself.
NTSTATUS NtCreateEvent(PHANDLE EventHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                       EVENT_TYPE EventType, BOOLEAN InitialState) {
  if (EventHandle == nullptr) return STATUS_INVALID_PARAMETER;
  Process& process = Process::Current();
  bool manualReset = EventType == NotificationEvent;
  if (ObjectAttributes == nullptr || ObjectAttributes->ObjectName == nullptr) {
    *EventHandle = process.handles().Insert(
        std::make_shared<vh::UnnamedEvent>(manualReset, InitialState != 0, DesiredAccess));
    return STATUS_SUCCESS;
  }
  std::u16string fullName;
  std::u16string_view name;
  if (NTSTATUS s = ObjectName(ObjectAttributes, fullName, name); NtError(s)) return s;
  std::shared_ptr<KernelObject> event;
  NTSTATUS status = vh::CreateNamedEvent(process.machine().namedObjects(), name, manualReset, InitialState != 0,
                                         (ObjectAttributes->Attributes & OBJ_OPENIF) != 0, DesiredAccess, event);
  // Any non-error status, not only success, gets a handle and is returned to the caller as it is.
  if (!NtError(status)) *EventHandle = process.handles().Insert(std::move(event));
  return status;
}

// Opening needs a name; an unnamed event is reached only through the handle its creator got.
NTSTATUS NtOpenEvent(PHANDLE EventHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes) {
  if (EventHandle == nullptr || ObjectAttributes == nullptr || ObjectAttributes->ObjectName == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  std::u16string fullName;
  std::u16string_view name;
  if (NTSTATUS s = ObjectName(ObjectAttributes, fullName, name); NtError(s)) return s;
  Process& process = Process::Current();
  std::shared_ptr<KernelObject> event;
  NTSTATUS status = vh::OpenNamedEvent(process.machine().namedObjects(), name, DesiredAccess, event);
  if (!NtError(status)) *EventHandle = process.handles().Insert(std::move(event));
  return status;
}

NTSTATUS NtSetEvent(HANDLE EventHandle, PLONG PreviousState) { return ChangeEvent(EventHandle, true, PreviousState); }

// Clearing never reports the previous state.
NTSTATUS NtClearEvent(HANDLE EventHandle) { return ChangeEvent(EventHandle, false, nullptr); }

NTSTATUS NtCreateSemaphore(PHANDLE SemaphoreHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                           LONG InitialCount, LONG MaximumCount) {
  // Counts are checked before anything is created. MaximumCount must be positive and InitialCount
  // between 0 and MaximumCount, so initial 3 with maximum 2 fails.
  if (SemaphoreHandle == nullptr || MaximumCount <= 0 || InitialCount < 0 || InitialCount > MaximumCount) {
    return STATUS_INVALID_PARAMETER;
  }
  Process& process = Process::Current();
  if (ObjectAttributes == nullptr || ObjectAttributes->ObjectName == nullptr) {
    *SemaphoreHandle =
        process.handles().Insert(std::make_shared<vh::UnnamedSemaphore>(InitialCount, MaximumCount, DesiredAccess));
    return STATUS_SUCCESS;
  }
  std::u16string fullName;
  std::u16string_view name;
  if (NTSTATUS s = ObjectName(ObjectAttributes, fullName, name); NtError(s)) return s;
  std::shared_ptr<KernelObject> semaphore;
  NTSTATUS status =
      vh::CreateNamedSemaphore(process.machine().namedObjects(), name, InitialCount, MaximumCount,
                               (ObjectAttributes->Attributes & OBJ_OPENIF) != 0, DesiredAccess, semaphore);
  if (!NtError(status)) *SemaphoreHandle = process.handles().Insert(std::move(semaphore));
  return status;
}

NTSTATUS NtOpenSemaphore(PHANDLE SemaphoreHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes) {
  if (SemaphoreHandle == nullptr || ObjectAttributes == nullptr || ObjectAttributes->ObjectName == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  std::u16string fullName;
  std::u16string_view name;
  if (NTSTATUS s = ObjectName(ObjectAttributes, fullName, name); NtError(s)) return s;
  Process& process = Process::Current();
  std::shared_ptr<KernelObject> semaphore;
  NTSTATUS status = vh::OpenNamedSemaphore(process.machine().namedObjects(), name, DesiredAccess, semaphore);
  if (!NtError(status)) *SemaphoreHandle = process.handles().Insert(std::move(semaphore));
  return status;
}

NTSTATUS NtReleaseSemaphore(HANDLE SemaphoreHandle, LONG ReleaseCount, PLONG PreviousCount) {
  auto object = Process::Current().handles().Get(SemaphoreHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  std::int32_t previous = 0;
  // Any limit on the release count is applied by the object's Release. PreviousCount is written
  // only when the status is not an error.
  NTSTATUS status = object->Release(ReleaseCount, previous);
  if (!NtError(status) && PreviousCount != nullptr) *PreviousCount = previous;
  return status;
}

// Takes 1 to 64 handles and ignores the alertable flag. A bad handle, or an object without wait
// access, fails the whole call before any waiting starts. WaitAll waits for every object, and any
// other type waits for the first one.
NTSTATUS NtWaitForMultipleObjects(ULONG Count, HANDLE Handles[], WAIT_TYPE WaitType, BOOLEAN, PLARGE_INTEGER Timeout) {
  if (Count == 0 || Count > 64 || Handles == nullptr) return STATUS_INVALID_PARAMETER;
  Process& process = Process::Current();
  std::vector<std::shared_ptr<KernelObject>> held;
  std::vector<KernelObject*> objects;
  for (ULONG i = 0; i < Count; ++i) {
    auto object = process.handles().Get(Handles[i]);
    if (!object) return STATUS_INVALID_HANDLE;
    if (NTSTATUS s = object->CheckWaitAccess(); NtError(s)) return s;
    objects.push_back(object.get());
    // held keeps each object alive for the whole wait, while objects passes plain pointers to
    // WaitForObjects.
    held.push_back(std::move(object));
  }
  return vh::WaitForObjects(process.clock(), process.sources(), objects, WaitType == WaitAll, RelativeTicks(Timeout));
}

// A single wait is a wait for any of one handle.
NTSTATUS NtWaitForSingleObject(HANDLE Handle, BOOLEAN Alertable, PLARGE_INTEGER Timeout) {
  HANDLE handles[1] = {Handle};
  return NtWaitForMultipleObjects(1, handles, WaitAny, Alertable, Timeout);
}

// Unlike a wait, a delay needs an interval. Timing out is the normal end of a wait on no objects,
// so it becomes success; any other result becomes STATUS_UNSUCCESSFUL.
NTSTATUS NtDelayExecution(BOOLEAN, PLARGE_INTEGER DelayInterval) {
  if (DelayInterval == nullptr) return STATUS_INVALID_PARAMETER;
  Process& process = Process::Current();
  // A delay is a wait on nothing: timed happenings still happen during it.
  return vh::WaitForObjects(process.clock(), process.sources(), {}, false, RelativeTicks(DelayInterval)) ==
                 STATUS_TIMEOUT
             ? STATUS_SUCCESS
             : STATUS_UNSUCCESSFUL;
}

NTSTATUS NtSetThreadExecutionState(EXECUTION_STATE NewFlags, EXECUTION_STATE* PreviousFlags) {
  if (PreviousFlags != nullptr) *PreviousFlags = g_executionState;
  // Previous flags are reported first. New flags without ES_CONTINUOUS are accepted but leave the
  // stored state as it was.
  if (NewFlags & ES_CONTINUOUS) g_executionState = NewFlags;
  return STATUS_SUCCESS;
}

NTSTATUS NtQuerySystemTime(PLARGE_INTEGER SystemTime) {
  if (SystemTime == nullptr) return STATUS_INVALID_PARAMETER;
  // The same clock RelativeTicks measures absolute time-outs against, so a deadline built from
  // this value waits as expected.
  SystemTime->QuadPart = Process::Current().clock().SystemTime();
  return STATUS_SUCCESS;
}
