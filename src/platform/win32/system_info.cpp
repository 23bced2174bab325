/*
 * Reports the computer name from the machine configuration and a fixed version record chosen by
 * the configured OS flavour.
 */
#include "win32/system_info.h"

#include <algorithm>
#include <string>

#include "machine/process.h"
#include "text/utf.h"
#include "win32/status_errors.h"

using vh::win32::FailWithError;

BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
  if (nSize == nullptr) return FailWithError(ERROR_INVALID_PARAMETER);
  std::u16string name = vh::Utf8ToUtf16(vh::Process::Current().machine().config().computerName);
  // The size counts the terminator on input but not on success; for example, a name "HOST" needs
  // *nSize of at least 5, a smaller size fails and stores 5, and success stores 4.
  if (lpBuffer == nullptr || *nSize < name.size() + 1) {
    *nSize = static_cast<DWORD>(name.size() + 1);
    return FailWithError(ERROR_BUFFER_OVERFLOW);
  }
  std::copy(name.begin(), name.end(), lpBuffer);
  lpBuffer[name.size()] = u'\0';
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}

BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  // The size field must equal OSVERSIONINFOW exactly, so larger versions of the record are
  // rejected.
  if (lpVersionInformation == nullptr || lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    return FailWithError(ERROR_INVALID_PARAMETER);
  }
  const bool nt4 = vh::Process::Current().machine().config().os == vh::OsFlavour::Nt4;
  OSVERSIONINFOW& info = *lpVersionInformation;
  info.dwMajorVersion = nt4 ? 4 : 5;
  info.dwMinorVersion = nt4 ? 0 : 1;
  info.dwBuildNumber = nt4 ? 1381 : 2600;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::u16string servicePack = nt4 ? u"Service Pack 6" : u"Service Pack 2";
  // The whole array is cleared first, so the service-pack text copied in is always terminated.
  std::fill(std::begin(info.szCSDVersion), std::end(info.szCSDVersion), u'\0');
  std::copy(servicePack.begin(), servicePack.end(), info.szCSDVersion);
  return TRUE;
}
