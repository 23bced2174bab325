// The program's place in the system: whether this operating system is one
// it was built for, and its entry in the session manager's list of
// boot-time programs.
#include "BootExecuteEntries.h"
#include "RunOptions.h"

namespace {

constexpr LPCWSTR kMountedDevices = u"SYSTEM\\MountedDevices";
constexpr LPCWSTR kProgramToken = u"EARLYNTFS";

}  // namespace

BOOL OkOnThisOS() {
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kMountedDevices, 0, KEY_QUERY_VALUE, &hKey) != 0) return TRUE;
  if (RegCloseKey(hKey) != 0) REPORT_EF();
  return FALSE;
}

BOOL DeregisterEarlyNtfs() { return RemoveBootExecuteEntries(kProgramToken); }
