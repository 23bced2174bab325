// Registry keys of the local-machine hive on native calls.
#include <cstring>

#include "Messages.h"

namespace {

// The partial-information record a query reads into: at most 516 bytes of
// value data (the FAT program's revision: 524).
#ifdef BOOT_FAT
constexpr ULONG kValueRecord = 536;
#else
constexpr ULONG kValueRecord = 528;
#endif

// A null name becomes an empty counted string rather than a null pointer for the native calls.
void InitName(UNICODE_STRING& name, LPCWSTR text) { RtlInitUnicodeString(&name, text != nullptr ? text : u""); }

}  // namespace

// Only HKEY_LOCAL_MACHINE is accepted; e.g. "SOFTWARE\X" opens "\Registry\Machine\SOFTWARE\X".
// Failures return the NTSTATUS itself, not a Win32 code, so callers can only compare the result
// with zero.
LONG RegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (hKey != HKEY_LOCAL_MACHINE) {
    REPORT_EH();
    return ERROR_INVALID_PARAMETER;
  }
  static WCHAR cKeyName[kMessageBuffer];
  _snwprintf(cKeyName, kMessageBuffer, u"\\Registry\\Machine\\%s", lpSubKey);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, cKeyName);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  NTSTATUS status = NtOpenKey(phkResult, samDesired, &attributes);
  if (NtError(status)) {
    REPORT_EH();
    return status;
  }
  return 0;
}

LONG RegQueryValueEx(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  UNICODE_STRING name;
  InitName(name, lpValueName);
  alignas(8) BYTE record[kValueRecord];
  ULONG resultLength = 0;
  // STATUS_BUFFER_OVERFLOW is a warning rather than an error, so it passes the check below with
  // resultLength set to the size the whole record needs.
  NTSTATUS status = NtQueryValueKey(hKey, &name, KeyValuePartialInformation, record, kValueRecord, &resultLength);
  if (NtError(status)) {
    REPORT_EH();
    return status;
  }
  auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(record);
  if (lpcbData != nullptr) *lpcbData = resultLength;
  if (lpType != nullptr) *lpType = info->Type;
  if (lpData == nullptr) return 0;
  // Without the overflow warning the data fits in the record and is copied from it.
  if (status != STATUS_BUFFER_OVERFLOW) {
    std::memcpy(lpData, info->Data, info->DataLength);
    return 0;
  }
  // The value is larger than the record: read it in full.
  PVOID heap = NtCurrentTeb()->ProcessEnvironmentBlock->ProcessHeap;
  // The new record is sized by the length the first query reported.
  auto* whole = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(RtlAllocateHeap(heap, 0, resultLength));
  if (whole == nullptr) {
    REPORT_EH();
    return STATUS_NO_MEMORY;
  }
  status = NtQueryValueKey(hKey, &name, KeyValuePartialInformation, whole, resultLength, &resultLength);
  // Any status but success, including a second overflow when the value grew between the queries,
  // frees the record and fails.
  if (status != STATUS_SUCCESS) {
    RtlFreeHeap(heap, 0, whole);
    REPORT_EH();
    return NtError(status) ? status : STATUS_BUFFER_OVERFLOW;
  }
  std::memcpy(lpData, whole->Data, whole->DataLength);
  RtlFreeHeap(heap, 0, whole);
  return 0;
}

LONG RegSetValueEx(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  UNICODE_STRING name;
  InitName(name, lpValueName);
  // The native call takes a non-const buffer; the data is only read.
  NTSTATUS status = NtSetValueKey(hKey, &name, 0, dwType, const_cast<BYTE*>(lpData), cbData);
  if (NtError(status)) {
    REPORT_EH();
    return status;
  }
  return 0;
}

LONG RegCloseKey(HKEY hKey) {
  NTSTATUS status = NtClose(hKey);
  if (NtError(status)) {
    REPORT_EH();
    return status;
  }
  return 0;
}
