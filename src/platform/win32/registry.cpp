/*
 * Maps the registry calls onto NT key calls. Names go over as counted UNICODE_STRINGs.
 * HKEY_LOCAL_MACHINE becomes an absolute \Registry\Machine path, while any other key serves as the
 * root for a relative name. NT statuses come back as Win32 error codes that are returned directly
 * rather than set as the last error.
 */
#include "win32/registry.h"

#include <cstring>
#include <string>
#include <vector>

#include "nt/ntapi.h"
#include "win32/status_errors.h"

namespace {

// Buffer points into text, so the pair is used in place; a copy would still point at the
// original's text.
struct CountedString {
  explicit CountedString(std::u16string value) : text(std::move(value)) {
    string.Buffer = text.data();
    // Length is counted in bytes without a terminator; for example, 4 characters give 8.
    string.Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
    string.MaximumLength = string.Length;
  }
  std::u16string text;
  UNICODE_STRING string{};
};

LONG ErrorOf(NTSTATUS status) { return static_cast<LONG>(vh::win32::ErrorFromStatus(status)); }

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  std::u16string sub = lpSubKey != nullptr ? lpSubKey : u"";
  if (sub.size() > 0x7FF0) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  HANDLE root = nullptr;
  std::u16string name = sub;
  if (hKey == HKEY_LOCAL_MACHINE) {
    // For example, Software\X becomes \Registry\Machine\Software\X, and an empty subkey opens the
    // machine root itself.
    name = u"\\Registry\\Machine" + (sub.empty() ? u"" : u"\\" + sub);
  } else {
    root = hKey;
  }
  CountedString counted(name);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &counted.string, OBJ_CASE_INSENSITIVE, root, nullptr);
  HANDLE key = nullptr;
  NTSTATUS status = NtOpenKey(&key, samDesired, &attributes);
  if (NtError(status)) return ErrorOf(status);
  *phkResult = key;
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  CountedString name(lpValueName != nullptr ? lpValueName : u"");
  // Without a data buffer only the header is requested, and the call then reports the type and
  // size through STATUS_BUFFER_TOO_SMALL.
  ULONG room = lpData != nullptr ? *lpcbData : 0;
  std::vector<BYTE> info(KEY_VALUE_PARTIAL_INFORMATION_HEADER + room);
  ULONG needed = 0;
  NTSTATUS status = NtQueryValueKey(hKey, &name.string, KeyValuePartialInformation, info.data(),
                                    static_cast<ULONG>(info.size()), &needed);
  // A buffer that is too small is not an error here, because needed still reports the full size.
  if (NtError(status) && status != STATUS_BUFFER_TOO_SMALL) return ErrorOf(status);
  KEY_VALUE_PARTIAL_INFORMATION header{};
  std::memcpy(&header, info.data(), KEY_VALUE_PARTIAL_INFORMATION_HEADER);
  // needed includes the header, so subtracting the header leaves the value's byte count.
  ULONG dataLength = needed - KEY_VALUE_PARTIAL_INFORMATION_HEADER;
  if (lpType != nullptr) *lpType = header.Type;
  // The caller always learns the full size, even when ERROR_MORE_DATA follows.
  if (lpcbData != nullptr) *lpcbData = dataLength;
  if (lpData == nullptr) return static_cast<LONG>(ERROR_SUCCESS);
  // Nothing is copied when the data does not fit.
  if (dataLength > room) return static_cast<LONG>(ERROR_MORE_DATA);
  std::memcpy(lpData, info.data() + KEY_VALUE_PARTIAL_INFORMATION_HEADER, dataLength);
  return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY hKey) {
  NTSTATUS status = NtClose(hKey);
  return NtError(status) ? ErrorOf(status) : static_cast<LONG>(ERROR_SUCCESS);
}
