// Events, semaphores and waits of the console facade: the native calls with an error
// translation. Win32 names are names inside \BaseNamedObjects.
#include "win32/synch.h"

#include <string>

#include "nt/ntapi.h"
#include "win32/status_errors.h"

using vh::win32::ErrorFromStatus;
using vh::win32::FailWithStatus;

namespace {

// The native attributes of a Win32 object name.
class NativeName {
 public:
  NativeName(LPCWSTR name, ULONG attributes) : text_(u"\\BaseNamedObjects\\" + std::u16string(name)) {
    // The USHORT cast wraps for names that are too long, and every caller therefore checks fits()
    // before it uses attributes().
    string_.Length = static_cast<USHORT>(text_.size() * sizeof(WCHAR));
    string_.MaximumLength = string_.Length;
    // string_ and attributes_ point into this object's own members, so attributes() stays usable
    // only while this NativeName is alive.
    string_.Buffer = text_.data();
    InitializeObjectAttributes(&attributes_, &string_, attributes, nullptr, nullptr);
  }
  // A counted string holds at most 32767 characters.
  bool fits() const { return text_.size() * sizeof(WCHAR) <= 0xFFFE; }
  POBJECT_ATTRIBUTES attributes() { return &attributes_; }

 private:
  std::u16string text_;
  UNICODE_STRING string_{};
  OBJECT_ATTRIBUTES attributes_{};
};

// Sets the last error from the status translation and gives back the null handle that failed opens
// return.
HANDLE FailedOpen(NTSTATUS status) {
  SetLastError(ErrorFromStatus(status));
  return nullptr;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  // A null or empty name makes an unnamed object: the attributes are passed as null, and the empty
  // NativeName built here passes the length check.
  bool named = lpName != nullptr && *lpName != u'\0';
  // With OBJ_OPENIF, creating an object under a name that already exists opens that object and
  // reports STATUS_OBJECT_NAME_EXISTS as success.
  NativeName name(named ? lpName : u"", OBJ_OPENIF);
  if (!name.fits()) return FailedOpen(STATUS_NAME_TOO_LONG);
  HANDLE handle = nullptr;
  NTSTATUS status =
      NtCreateEvent(&handle, EVENT_ALL_ACCESS, named ? name.attributes() : nullptr,
                    bManualReset ? NotificationEvent : SynchronizationEvent, bInitialState ? TRUE : FALSE);
  if (NtError(status)) return FailedOpen(status);
  // The last error is set on success too, so callers can tell that an existing object was opened
  // by reading ERROR_ALREADY_EXISTS.
  SetLastError(status == STATUS_OBJECT_NAME_EXISTS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// The inherit flag is ignored, and a null name is rejected before any native call.
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  if (lpName == nullptr) return FailedOpen(STATUS_INVALID_PARAMETER);
  NativeName name(lpName, 0);
  if (!name.fits()) return FailedOpen(STATUS_NAME_TOO_LONG);
  HANDLE handle = nullptr;
  NTSTATUS status = NtOpenEvent(&handle, dwDesiredAccess, name.attributes());
  return NtError(status) ? FailedOpen(status) : handle;
}

BOOL SetEvent(HANDLE hEvent) {
  NTSTATUS status = NtSetEvent(hEvent, nullptr);
  return NtError(status) ? FailWithStatus(status) : TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  NTSTATUS status = NtClearEvent(hEvent);
  return NtError(status) ? FailWithStatus(status) : TRUE;
}

// Follows the same naming, OBJ_OPENIF and last-error rules as CreateEventW.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
  bool named = lpName != nullptr && *lpName != u'\0';
  NativeName name(named ? lpName : u"", OBJ_OPENIF);
  if (!name.fits()) return FailedOpen(STATUS_NAME_TOO_LONG);
  HANDLE handle = nullptr;
  NTSTATUS status = NtCreateSemaphore(&handle, SEMAPHORE_ALL_ACCESS, named ? name.attributes() : nullptr, lInitialCount,
                                      lMaximumCount);
  if (NtError(status)) return FailedOpen(status);
  SetLastError(status == STATUS_OBJECT_NAME_EXISTS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenSemaphoreW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  if (lpName == nullptr) return FailedOpen(STATUS_INVALID_PARAMETER);
  NativeName name(lpName, 0);
  if (!name.fits()) return FailedOpen(STATUS_NAME_TOO_LONG);
  HANDLE handle = nullptr;
  NTSTATUS status = NtOpenSemaphore(&handle, dwDesiredAccess, name.attributes());
  return NtError(status) ? FailedOpen(status) : handle;
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  // lpPreviousCount is handed to the native call as is.
  NTSTATUS status = NtReleaseSemaphore(hSemaphore, lReleaseCount, lpPreviousCount);
  return NtError(status) ? FailWithStatus(status) : TRUE;
}

void Sleep(DWORD dwMilliseconds) {
  LARGE_INTEGER interval{};
  // A negative interval means a relative delay in 100-ns units; for example, 250 ms becomes
  // -2,500,000.
  interval.QuadPart = -static_cast<std::int64_t>(dwMilliseconds) * 10'000;
  NtDelayExecution(FALSE, &interval);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  LARGE_INTEGER timeout{};
  timeout.QuadPart = -static_cast<std::int64_t>(dwMilliseconds) * 10'000;
  // INFINITE passes a null timeout, which means no limit, and the computed value goes unused.
  NTSTATUS status = NtWaitForSingleObject(hHandle, FALSE, dwMilliseconds == INFINITE ? nullptr : &timeout);
  if (NtError(status)) {
    FailWithStatus(status);
    return WAIT_FAILED;
  }
  // Any success status other than STATUS_TIMEOUT is reported as WAIT_OBJECT_0.
  return status == STATUS_TIMEOUT ? WAIT_TIMEOUT : WAIT_OBJECT_0;
}
