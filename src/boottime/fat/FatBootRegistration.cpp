// The program's place in the system: the operating system it was built for
// (one that keeps SYSTEM\MountedDevices), and its entry in the session
// manager's list of boot-time programs.
#include "BootExecuteEntries.h"
#include "FatRunOptions.h"

namespace {

constexpr LPCWSTR kMountedDevices = u"SYSTEM\\MountedDevices";
constexpr LPCWSTR kProgramToken = u"EARLYFAT";

}  // namespace

BOOL OkOnThisOS() {
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kMountedDevices, 0, KEY_QUERY_VALUE, &hKey) != 0) return FALSE;
  if (RegCloseKey(hKey) != 0) REPORT_EF();
  return TRUE;
}

BOOL DeregisterEarlyFat() { return RemoveBootExecuteEntries(kProgramToken); }
