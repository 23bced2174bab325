/*
 * Implements the Win32 file calls on top of the NT file calls. CreateFileW and DeleteFileW turn
 * the Win32 name into a \DosDevices object name and wrap it in object attributes. Read, write and
 * flush pass the handle straight to the NT calls, and an OVERLAPPED, when one is given, supplies
 * the offset and receives the status and byte count. NT failures become Win32 last errors through
 * FailWithStatus.
 */
#include "win32/files.h"

#include <memory>

#include "machine/process.h"
#include "nt/ntapi.h"
#include "win32/dos_names.h"
#include "win32/status_errors.h"

using vh::Process;
using vh::win32::FailWithError;
using vh::win32::FailWithStatus;

namespace {

// Any other creation value makes CreateFileW fail with ERROR_INVALID_PARAMETER.
std::optional<ULONG> DispositionOf(DWORD creation) {
  switch (creation) {
    case CREATE_NEW: return FILE_CREATE;
    case CREATE_ALWAYS: return FILE_OVERWRITE_IF;
    case OPEN_EXISTING: return FILE_OPEN;
    case OPEN_ALWAYS: return FILE_OPEN_IF;
    case TRUNCATE_EXISTING: return FILE_OVERWRITE;
    default: return std::nullopt;
  }
}

// Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened, and without
// FILE_FLAG_OVERLAPPED the handle does synchronous, non-alertable I/O.
ULONG OptionsOf(DWORD flags) {
  ULONG options = 0;
  if (flags & FILE_FLAG_NO_BUFFERING) options |= FILE_NO_INTERMEDIATE_BUFFERING;
  if (flags & FILE_FLAG_WRITE_THROUGH) options |= FILE_WRITE_THROUGH;
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) options |= FILE_DELETE_ON_CLOSE;
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) options |= FILE_SEQUENTIAL_ONLY;
  if (flags & FILE_FLAG_RANDOM_ACCESS) options |= FILE_RANDOM_ACCESS;
  if (!(flags & FILE_FLAG_BACKUP_SEMANTICS)) options |= FILE_NON_DIRECTORY_FILE;
  if (!(flags & FILE_FLAG_OVERLAPPED)) options |= FILE_SYNCHRONOUS_IO_NONALERT;
  return options;
}

// Keeps its own copy of the name, because string.Buffer points into text and attributes points at
// string. The object must therefore be used where it was built, since a copy would point at the
// original's members.
struct ObjectAttributes {
  explicit ObjectAttributes(const std::u16string& name) : text(name) {
    string.Buffer = text.data();
    string.Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
    string.MaximumLength = string.Length;
    InitializeObjectAttributes(&attributes, &string, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  }
  std::u16string text;
  UNICODE_STRING string{};
  OBJECT_ATTRIBUTES attributes{};
};

// Joins the two halves; for example, OffsetHigh 1 and Offset 0x10 give 0x100000010.
LARGE_INTEGER OffsetOf(const OVERLAPPED& overlapped) {
  LARGE_INTEGER offset;
  offset.QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(overlapped.OffsetHigh) << 32) | overlapped.Offset);
  return offset;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  auto name = vh::win32::ObjectNameOf(lpFileName);
  if (!name) {
    SetLastError(lpFileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto disposition = DispositionOf(dwCreationDisposition);
  if (!disposition) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Names longer than 0x7FF8 units are refused, so their byte length stays at or below 0xFFF0 and
  // fits the USHORT length of the UNICODE_STRING.
  if (name->size() > 0xFFF0 / sizeof(WCHAR)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  ObjectAttributes attributes(*name);
  IO_STATUS_BLOCK iosb{};
  HANDLE handle = nullptr;
  // SYNCHRONIZE and FILE_READ_ATTRIBUTES are always added to the caller's access, and only the low
  // 16 bits of the flags are passed on as file attributes.
  NTSTATUS status = NtCreateFile(&handle, dwDesiredAccess | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                                 &attributes.attributes, &iosb, nullptr, dwFlagsAndAttributes & 0xFFFF, dwShareMode,
                                 *disposition, OptionsOf(dwFlagsAndAttributes), nullptr, 0);
  if (NtError(status)) {
    FailWithStatus(status);
    return INVALID_HANDLE_VALUE;
  }
  // ERROR_ALREADY_EXISTS is reported only for OPEN_ALWAYS and CREATE_ALWAYS when the file was
  // already there; every other success sets ERROR_SUCCESS.
  bool existed = iosb.Information == FILE_OPENED || iosb.Information == FILE_OVERWRITTEN;
  SetLastError((dwCreationDisposition == OPEN_ALWAYS || dwCreationDisposition == CREATE_ALWAYS) && existed
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  LARGE_INTEGER offset{};
  if (lpOverlapped != nullptr) offset = OffsetOf(*lpOverlapped);
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status = NtReadFile(hFile, nullptr, nullptr, nullptr, &iosb, lpBuffer, nNumberOfBytesToRead,
                               lpOverlapped != nullptr ? &offset : nullptr, nullptr);
  if (lpOverlapped != nullptr) {
    lpOverlapped->Internal = static_cast<ULONG_PTR>(static_cast<std::uint32_t>(status));
    lpOverlapped->InternalHigh = iosb.Information;
  }
  // Without an OVERLAPPED, reading at end of file succeeds with the count still 0 from the start.
  // With an OVERLAPPED, end of file fails like any other error.
  if (status == STATUS_END_OF_FILE && lpOverlapped == nullptr) return TRUE;
  if (NtError(status)) return FailWithStatus(status);
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = static_cast<DWORD>(iosb.Information);
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
  LARGE_INTEGER offset{};
  if (lpOverlapped != nullptr) offset = OffsetOf(*lpOverlapped);
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status = NtWriteFile(hFile, nullptr, nullptr, nullptr, &iosb, lpBuffer, nNumberOfBytesToWrite,
                                lpOverlapped != nullptr ? &offset : nullptr, nullptr);
  if (lpOverlapped != nullptr) {
    lpOverlapped->Internal = static_cast<ULONG_PTR>(static_cast<std::uint32_t>(status));
    lpOverlapped->InternalHigh = iosb.Information;
  }
  // The count is stored before the status check, so a failed write still reports the byte count
  // the NT call returned.
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = static_cast<DWORD>(iosb.Information);
  if (NtError(status)) return FailWithStatus(status);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status = NtFlushBuffersFile(hFile, &iosb);
  return NtError(status) ? FailWithStatus(status) : TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  auto name = vh::win32::ObjectNameOf(lpFileName);
  if (!name) return FailWithError(lpFileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
  ObjectAttributes attributes(*name);
  NTSTATUS status = NtDeleteFile(&attributes.attributes);
  return NtError(status) ? FailWithStatus(status) : TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto file = Process::Current().handles().GetAs<vh::FileObject>(hFile);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  std::uint64_t size = 0;
  if (NTSTATUS status = file->QuerySize(size); NtError(status)) {
    FailWithStatus(status);
    return INVALID_FILE_SIZE;
  }
  if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  // Clearing the last error lets a caller tell a real size whose low half equals INVALID_FILE_SIZE
  // apart from a failure. For example, a size of 0x100000005 returns 5 with 1 in *lpFileSizeHigh,
  // and without a high pointer the upper half is dropped.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}
