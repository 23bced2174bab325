/*
 * Reports the running program's path as a Win32-style name, read from /proc/self/exe with its
 * slashes turned into backslashes.
 */
#include "win32/modules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "text/utf.h"
#include "win32/status_errors.h"

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  // Only the null handle, meaning the calling program, is answered.
  if (hModule != nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::u16string path = vh::Utf8ToUtf16(program.string());
  std::replace(path.begin(), path.end(), u'/', u'\\');
  if (nSize == 0 || lpFilename == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A buffer too small gets a truncated, terminated copy and returns nSize. For example, 10
  // characters into nSize 8 give 7 characters plus a null, and the call returns 8.
  if (path.size() >= nSize) {
    std::copy_n(path.begin(), nSize - 1, lpFilename);
    lpFilename[nSize - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::copy(path.begin(), path.end(), lpFilename);
  lpFilename[path.size()] = u'\0';
  return static_cast<DWORD>(path.size());
}
