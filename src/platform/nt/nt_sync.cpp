// Events, waits and delays on the process's clock.
#include <memory>
#include <optional>

#include "machine/process.h"
#include "nt/ntapi.h"

using vh::EventObject;
using vh::KernelObject;
using vh::Process;

namespace {

// Native time-outs: negative values are relative 100-ns intervals, positive
// values absolute system times; no time-out means for ever.
std::optional<std::int64_t> RelativeTicks(PLARGE_INTEGER timeout) {
  if (timeout == nullptr) return std::nullopt;
  if (timeout->QuadPart <= 0) return -timeout->QuadPart;
  return std::max<std::int64_t>(0, timeout->QuadPart - Process::Current().clock().SystemTime());
}

EXECUTION_STATE g_executionState = ES_CONTINUOUS;

}  // namespace

NTSTATUS NtCreateEvent(PHANDLE EventHandle, ACCESS_MASK, POBJECT_ATTRIBUTES, EVENT_TYPE EventType,
                       BOOLEAN InitialState) {
  if (EventHandle == nullptr) return STATUS_INVALID_PARAMETER;
  *EventHandle = Process::Current().handles().Insert(
      std::make_shared<EventObject>(EventType == NotificationEvent, InitialState != 0));
  return STATUS_SUCCESS;
}

NTSTATUS NtSetEvent(HANDLE EventHandle, PLONG PreviousState) {
  auto e = Process::Current().handles().GetAs<EventObject>(EventHandle);
  if (!e) return STATUS_INVALID_HANDLE;
  bool previous = e->Set();
  if (PreviousState != nullptr) *PreviousState = previous ? 1 : 0;
  return STATUS_SUCCESS;
}

NTSTATUS NtClearEvent(HANDLE EventHandle) {
  auto e = Process::Current().handles().GetAs<EventObject>(EventHandle);
  if (!e) return STATUS_INVALID_HANDLE;
  e->Clear();
  return STATUS_SUCCESS;
}

NTSTATUS NtWaitForMultipleObjects(ULONG Count, HANDLE Handles[], WAIT_TYPE WaitType, BOOLEAN, PLARGE_INTEGER Timeout) {
  if (Count == 0 || Count > 64 || Handles == nullptr) return STATUS_INVALID_PARAMETER;
  Process& process = Process::Current();
  std::vector<std::shared_ptr<KernelObject>> held;
  std::vector<KernelObject*> objects;
  for (ULONG i = 0; i < Count; ++i) {
    auto object = process.handles().Get(Handles[i]);
    if (!object) return STATUS_INVALID_HANDLE;
    objects.push_back(object.get());
    held.push_back(std::move(object));
  }
  return vh::WaitForObjects(process.clock(), process.sources(), objects, WaitType == WaitAll, RelativeTicks(Timeout));
}

NTSTATUS NtWaitForSingleObject(HANDLE Handle, BOOLEAN Alertable, PLARGE_INTEGER Timeout) {
  HANDLE handles[1] = {Handle};
  return NtWaitForMultipleObjects(1, handles, WaitAny, Alertable, Timeout);
}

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
  if (NewFlags & ES_CONTINUOUS) g_executionState = NewFlags;
  return STATUS_SUCCESS;
}

NTSTATUS NtQuerySystemTime(PLARGE_INTEGER SystemTime) {
  if (SystemTime == nullptr) return STATUS_INVALID_PARAMETER;
  SystemTime->QuadPart = Process::Current().clock().SystemTime();
  return STATUS_SUCCESS;
}
