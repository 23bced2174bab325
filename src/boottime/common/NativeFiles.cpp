// Files and devices on native calls. Every handle is asynchronous: reads and
// writes pass an explicit byte offset and wait on the handle when pending.
#include "Messages.h"

namespace {

// In characters; one shared static buffer of this size serves each call of CreateFile and
// DeleteFile.
constexpr size_t kObjectNameBuffer = 32768;

// "\\.\C:" names the device \DosDevices\C:; "C:\dir\file" the file \DosDevices\C:\dir\file.
void TranslateName(LPCWSTR lpFileName, WCHAR* cName) {
  // "\\.\C:" drops three characters, leaving "\C:", and gives "\DosDevices\C:"; "C:\dir\file"
  // gives "\DosDevices\C:\dir\file".
  if (wcsncmp(lpFileName, u"\\\\.\\", 4) == 0) {
    _snwprintf(cName, kObjectNameBuffer, u"\\DosDevices%s", lpFileName + 3);
  } else {
    _snwprintf(cName, kObjectNameBuffer, u"\\DosDevices\\%s", lpFileName);
  }
}

// Unknown values give 0, the native supersede disposition.
ULONG Disposition(DWORD dwCreationDistribution) {
  switch (dwCreationDistribution) {
    case CREATE_NEW: return FILE_CREATE;
    case CREATE_ALWAYS: return FILE_OVERWRITE_IF;
    case OPEN_EXISTING: return FILE_OPEN;
    case OPEN_ALWAYS: return FILE_OPEN_IF;
    case TRUNCATE_EXISTING: return FILE_OVERWRITE;
    default: return 0;
  }
}

// Each recognised FILE_FLAG_ bit becomes its native create option; other bits are dropped here.
ULONG CreateOptions(DWORD flags) {
  ULONG options = 0;
  if (flags & FILE_FLAG_WRITE_THROUGH) options |= FILE_WRITE_THROUGH;
  if (flags & FILE_FLAG_NO_BUFFERING) options |= FILE_NO_INTERMEDIATE_BUFFERING;
  if (flags & FILE_FLAG_RANDOM_ACCESS) options |= FILE_RANDOM_ACCESS;
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) options |= FILE_SEQUENTIAL_ONLY;
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) options |= FILE_DELETE_ON_CLOSE;
  if (flags & FILE_FLAG_BACKUP_SEMANTICS) options |= FILE_OPEN_FOR_BACKUP_INTENT | FILE_DIRECTORY_FILE;
  return options;
}

LARGE_INTEGER OffsetOf(LPOVERLAPPED lpOverlapped) {
  LARGE_INTEGER offset;
  if (lpOverlapped == nullptr) {
    offset.QuadPart = -1;  // all ones: for writes, the end of the file
  } else {
    offset.u.LowPart = lpOverlapped->Offset;
    offset.u.HighPart = static_cast<LONG>(lpOverlapped->OffsetHigh);
  }
  return offset;
}

// Waits for a pending request on its handle; false when the wait itself fails.
bool AwaitCompletion(HANDLE hFile, NTSTATUS& status, const IO_STATUS_BLOCK& iosb) {
  // Without a timeout the wait lasts until the file handle is signalled by the finished request;
  // only then does the status block hold the final status.
  if (status != STATUS_PENDING) return true;
  NTSTATUS wait = NtWaitForSingleObject(hFile, FALSE, nullptr);
  if (NtError(wait)) return false;
  status = iosb.Status;
  return true;
}

}  // namespace

// SYNCHRONIZE is always added to the access so that AwaitCompletion can wait on the handle. Only
// the bits of the mask pass as file attributes.
HANDLE CreateFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPVOID, DWORD dwCreationDistribution,
                  DWORD dwFlagsAndAttributes, HANDLE) {
  static WCHAR cName[kObjectNameBuffer];
  TranslateName(lpFileName, cName);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, cName);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK iosb{};
  HANDLE hFile = nullptr;
  NTSTATUS status = NtCreateFile(&hFile, dwDesiredAccess | SYNCHRONIZE, &attributes, &iosb, nullptr,
                                 dwFlagsAndAttributes & 0x19A7, dwShareMode, Disposition(dwCreationDistribution),
                                 CreateOptions(dwFlagsAndAttributes), nullptr, 0);
  // The native status is dropped; failure shows only as INVALID_HANDLE_VALUE, as callers of the
  // Win32 form expect.
  return NtError(status) ? INVALID_HANDLE_VALUE : hFile;
}

BOOL CloseHandle(HANDLE hObject) { return NtClose(hObject) >= 0 ? TRUE : FALSE; }

// The name goes through the same translation as CreateFile, so both accept the same forms.
BOOL DeleteFile(LPCWSTR lpFileName) {
  static WCHAR cName[kObjectNameBuffer];
  TranslateName(lpFileName, cName);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, cName);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  return NtDeleteFile(&attributes) >= 0 ? TRUE : FALSE;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  LARGE_INTEGER offset = OffsetOf(lpOverlapped);
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status =
      NtReadFile(hFile, nullptr, nullptr, nullptr, &iosb, lpBuffer, nNumberOfBytesToRead, &offset, nullptr);
  if (!AwaitCompletion(hFile, status, iosb)) return FALSE;
  // The count is stored whenever the wait succeeded, even when the final status is an error.
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = static_cast<DWORD>(iosb.Information);
  return status >= 0 ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  LARGE_INTEGER offset = OffsetOf(lpOverlapped);
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status =
      NtWriteFile(hFile, nullptr, nullptr, nullptr, &iosb, lpBuffer, nNumberOfBytesToWrite, &offset, nullptr);
  if (!AwaitCompletion(hFile, status, iosb)) return FALSE;
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = static_cast<DWORD>(iosb.Information);
  return status >= 0 ? TRUE : FALSE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  // The standard pseudo-handles (-10, -11, -12) are negative as pointers; they are replaced by the
  // real stream handles from the process parameters before the flush.
  PRTL_USER_PROCESS_PARAMETERS parameters = NtCurrentTeb()->ProcessEnvironmentBlock->ProcessParameters;
  auto value = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hFile));
  if (parameters != nullptr && reinterpret_cast<std::intptr_t>(hFile) < 0) {
    if (value == STD_INPUT_HANDLE) hFile = parameters->StandardInput;
    if (value == STD_OUTPUT_HANDLE) hFile = parameters->StandardOutput;
    if (value == STD_ERROR_HANDLE) hFile = parameters->StandardError;
  }
  IO_STATUS_BLOCK iosb{};
  return NtFlushBuffersFile(hFile, &iosb) >= 0 ? TRUE : FALSE;
}

// The request is sent as a file-system control, not a device control, and the OVERLAPPED is
// ignored.
BOOL BRDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                       LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED) {
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status = NtFsControlFile(hDevice, nullptr, nullptr, nullptr, &iosb, dwIoControlCode, lpInBuffer,
                                    nInBufferSize, lpOutBuffer, nOutBufferSize);
  // A wait that fails leaves the request's outcome unknown: that is a failure.
  if (!AwaitCompletion(hDevice, status, iosb)) return FALSE;
  // Success, or only a warning such as a partly filled output buffer: the count stands.
  if (!NtError(status) && lpBytesReturned != nullptr) *lpBytesReturned = static_cast<DWORD>(iosb.Information);
  return status >= 0 ? TRUE : FALSE;
}

// Error codes are not kept; any later query of the last error sees nothing set here.
void SetLastError(DWORD) {}
