#include "win32/synch.h"

#include <memory>

#include "machine/process.h"
#include "win32/named_events.h"
#include "win32/status_errors.h"

using vh::EventObject;
using vh::Process;
using vh::win32::FailWithError;
using vh::win32::NamedEvent;

namespace {

vh::win32::EventFolder Events() { return vh::win32::EventFolder(Process::Current().machine().dir()); }

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  Process& process = Process::Current();
  if (lpName == nullptr || *lpName == u'\0') {
    SetLastError(ERROR_SUCCESS);
    return process.handles().Insert(std::make_shared<EventObject>(bManualReset != 0, bInitialState != 0));
  }
  bool existed = false;
  DWORD error = ERROR_SUCCESS;
  auto event = Events().Create(lpName, bManualReset != 0, bInitialState != 0, EVENT_ALL_ACCESS, existed, error);
  if (!event) {
    SetLastError(error);
    return nullptr;
  }
  HANDLE handle = process.handles().Insert(event);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  if (lpName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD error = ERROR_SUCCESS;
  auto event = Events().Open(lpName, dwDesiredAccess, error);
  if (!event) {
    SetLastError(error);
    return nullptr;
  }
  return Process::Current().handles().Insert(event);
}

namespace {

BOOL ChangeEvent(HANDLE hEvent, bool signal) {
  auto object = Process::Current().handles().Get(hEvent);
  if (auto local = std::dynamic_pointer_cast<EventObject>(object)) {
    signal ? local->Set() : local->Clear();
    return TRUE;
  }
  auto named = std::dynamic_pointer_cast<NamedEvent>(object);
  if (!named) return FailWithError(ERROR_INVALID_HANDLE);
  if ((named->access() & EVENT_MODIFY_STATE) == 0) return FailWithError(ERROR_ACCESS_DENIED);
  signal ? named->Set() : named->Reset();
  return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, true); }

BOOL ResetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, false); }

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  Process& process = Process::Current();
  auto object = process.handles().Get(hHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (auto named = std::dynamic_pointer_cast<NamedEvent>(object); named && (named->access() & SYNCHRONIZE) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return WAIT_FAILED;
  }
  std::optional<std::int64_t> timeout;
  if (dwMilliseconds != INFINITE) timeout = static_cast<std::int64_t>(dwMilliseconds) * 10'000;
  NTSTATUS status = vh::WaitForObjects(process.clock(), process.sources(), {object.get()}, false, timeout);
  return status == STATUS_TIMEOUT ? WAIT_TIMEOUT : WAIT_OBJECT_0;
}
