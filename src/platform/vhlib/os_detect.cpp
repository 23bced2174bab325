/*
 * Answers Windows-version questions from a fresh GetVersionExW call each time, with nothing
 * cached. If that call fails, the zeroed record has major version 0, so none of the NT version
 * tests pass.
 */
#include "vhlib/vhlib.h"
#include "win32/system_info.h"

namespace {

OSVERSIONINFOW Version() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) info = OSVERSIONINFOW{};
  return info;
}

bool IsNt(const OSVERSIONINFOW& v) { return v.dwPlatformId == VER_PLATFORM_WIN32_NT; }

}  // namespace

BOOL COSDetect::IsNT4() {
  OSVERSIONINFOW v = Version();
  return IsNt(v) && v.dwMajorVersion == 4 ? TRUE : FALSE;
}

BOOL COSDetect::IsWin2K() {
  OSVERSIONINFOW v = Version();
  return IsNt(v) && v.dwMajorVersion == 5 && v.dwMinorVersion == 0 ? TRUE : FALSE;
}

BOOL COSDetect::IsAtLeastXP() {
  OSVERSIONINFOW v = Version();
  // True for 5.1 and any later version, such as 6.0; false for 5.0.
  return IsNt(v) && (v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1)) ? TRUE : FALSE;
}

BOOL COSDetect::Is9X() { return Version().dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? TRUE : FALSE; }
