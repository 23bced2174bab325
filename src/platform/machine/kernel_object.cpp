/*
 * Default behaviour of kernel objects and of events, semaphores and file objects. A base object
 * refuses to be set or released with STATUS_OBJECT_TYPE_MISMATCH, and its TryAcquire takes it only
 * when Signalled. Event and semaphore calls check the access mask first, with GENERIC_ALL granting
 * every right.
 */
#include "machine/kernel_object.h"

namespace vh {

NTSTATUS KernelObject::SetState(bool, bool& previous) {
  previous = false;
  return STATUS_OBJECT_TYPE_MISMATCH;
}

bool KernelObject::TryAcquire() {
  if (!Signalled()) return false;
  Acquire();
  return true;
}

NTSTATUS KernelObject::Release(std::int32_t, std::int32_t& previous) {
  previous = 0;
  return STATUS_OBJECT_TYPE_MISMATCH;
}

void EventObject::Acquire() {
  // Only an auto-reset event is consumed by a wait; a manual-reset one stays signalled.
  if (!manualReset_) Exchange(false);
}

// For an auto-reset event, Exchange(false) clears the state and returns what it was, so of several
// waiters only one sees true.
bool EventObject::TryAcquire() { return manualReset_ ? State() : Exchange(false); }

NTSTATUS EventObject::CheckWaitAccess() const {
  return (access_ & (SYNCHRONIZE | GENERIC_ALL)) != 0 ? STATUS_SUCCESS : STATUS_ACCESS_DENIED;
}

NTSTATUS EventObject::SetState(bool signalled, bool& previous) {
  previous = false;
  if ((access_ & (EVENT_MODIFY_STATE | GENERIC_ALL)) == 0) return STATUS_ACCESS_DENIED;
  previous = Exchange(signalled);
  return STATUS_SUCCESS;
}

bool SemaphoreObject::TryAcquire() {
  // Succeeds when the count handed back by Update, the value Release reports as previous, was
  // above zero; the lambda never takes the count below zero.
  return Update([](Counts& c) {
           if (c.count > 0) --c.count;
         }).count > 0;
}

NTSTATUS SemaphoreObject::CheckWaitAccess() const {
  return (access_ & (SYNCHRONIZE | GENERIC_ALL)) != 0 ? STATUS_SUCCESS : STATUS_ACCESS_DENIED;
}

NTSTATUS SemaphoreObject::Release(std::int32_t count, std::int32_t& previous) {
  previous = 0;
  if ((access_ & (SEMAPHORE_MODIFY_STATE | GENERIC_ALL)) == 0) return STATUS_ACCESS_DENIED;
  if (count <= 0) return STATUS_INVALID_PARAMETER;
  bool fits = false;
  previous = Update([count, &fits](Counts& c) {
               // The test is written as count <= maximum - count so the sum cannot overflow. With
               // maximum 5 and a current count of 3, releasing 2 gives 5, while releasing 3 fails
               // and leaves 3.
               fits = c.count <= c.maximum - count;
               if (fits) c.count += count;
             }).count;
  return fits ? STATUS_SUCCESS : STATUS_SEMAPHORE_LIMIT_EXCEEDED;
}

bool FileObject::CanRead() const {
  return (access_ & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
}

bool FileObject::CanWrite() const {
  return (access_ & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

NTSTATUS FileObject::StartRead(void* buffer, std::uint32_t length, std::int64_t offset, const Completion& done) {
  std::uint32_t bytes = 0;
  NTSTATUS status = Read(buffer, length, offset, bytes);
  // The read runs to its end before the object is marked signalled and done is called, all before
  // StartRead returns.
  signalled_ = true;
  done(status, bytes);
  return status;
}

NTSTATUS FileObject::Read(void*, std::uint32_t, std::int64_t, std::uint32_t& done) {
  done = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS FileObject::Write(const void*, std::uint32_t, std::int64_t, std::uint32_t& done) {
  done = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS FileObject::QuerySize(std::uint64_t& size) {
  size = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS FileObject::FsControl(std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t,
                               std::uint32_t& returned) {
  returned = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS FileObject::QueryVolumeInformation(std::uint32_t, void*, std::uint32_t, std::uint32_t& returned) {
  returned = 0;
  return STATUS_INVALID_DEVICE_REQUEST;
}

}  // namespace vh
