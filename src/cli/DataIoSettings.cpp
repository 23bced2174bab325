/*
 * Reads the two data-exchange settings as REG_DWORD values; a missing key, a value of another type
 * or size, or a failed read keeps the struct's default.
 */
#include "DataIoSettings.h"

#include "win32/win32api.h"

namespace {

constexpr DWORD kMaxRetries = 10;

BOOL ReadDword(HKEY hKey, LPCWSTR pwszName, DWORD* pdwValue) {
  DWORD dwType = 0;
  DWORD dwValue = 0;
  DWORD cbValue = sizeof dwValue;
  // The read must come back as exactly four bytes of type REG_DWORD.
  if (RegQueryValueExW(hKey, pwszName, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &cbValue) !=
          ERROR_SUCCESS ||
      dwType != REG_DWORD || cbValue != sizeof dwValue) {
    return FALSE;
  }
  *pdwValue = dwValue;
  return TRUE;
}

}  // namespace

DataIoSettings ReadDataIoSettings() {
  DataIoSettings settings;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, USER_SETTINGS_KEY, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return settings;
  DWORD dwValue = 0;
  if (ReadDword(hKey, u"VerificationEnable", &dwValue)) settings.bVerificationEnable = dwValue != 0;
  // Counts above 10 fall back to 2, the default; 0 is kept.
  if (ReadDword(hKey, u"DataRetryDefault", &dwValue)) settings.dwDataRetryDefault = dwValue > kMaxRetries ? 2 : dwValue;
  RegCloseKey(hKey);
  return settings;
}
