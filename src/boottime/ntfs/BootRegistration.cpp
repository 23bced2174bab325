// The program's place in the system: whether this operating system is one
// it was built for, and its entry in the session manager's list of
// boot-time programs.
#include "RunOptions.h"

namespace {

constexpr LPCWSTR kMountedDevices = u"SYSTEM\\MountedDevices";
constexpr LPCWSTR kSessionManager = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr LPCWSTR kBootExecute = u"BootExecute";
constexpr LPCWSTR kProgramToken = u"EARLYNTFS";
// A value this small cannot hold an entry.
constexpr DWORD kSmallestBootExecute = 8;

// The entry names this program: it begins with the token, in any letter case.
bool NamesThisProgram(LPCWSTR pEntry) {
  for (size_t i = 0; kProgramToken[i] != 0; ++i) {
    if (RtlUpcaseUnicodeChar(pEntry[i]) != kProgramToken[i]) return false;
  }
  return true;
}

// Copies the entries of the list that do not name the program, in order,
// each with its terminator, and ends the copy with an empty entry. The
// walk stays inside the units the list holds. Returns the copy's length in
// bytes, the final terminator included.
DWORD CopyOtherEntries(LPCWSTR pList, size_t units, LPWSTR pCopy) {
  size_t in = 0;
  size_t out = 0;
  while (in < units && pList[in] != 0) {
    size_t length = 0;
    while (in + length < units && pList[in + length] != 0) ++length;
    if (!NamesThisProgram(pList + in)) {
      for (size_t i = 0; i < length; ++i) pCopy[out++] = pList[in + i];
      pCopy[out++] = 0;
    }
    in += length + 1;
  }
  pCopy[out++] = 0;
  return static_cast<DWORD>(out * sizeof(WCHAR));
}

void Release(HANDLE& hBlock) {
  if (hBlock != nullptr) GlobalFree(hBlock);
  hBlock = nullptr;
}

}  // namespace

BOOL OkOnThisOS() {
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kMountedDevices, 0, KEY_QUERY_VALUE, &hKey) != 0) return TRUE;
  if (RegCloseKey(hKey) != 0) REPORT_EF();
  return FALSE;
}

BOOL DeregisterEarlyNtfs() {
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_ALL_ACCESS, &hKey) != 0) {
    REPORT_EF();
    return FALSE;
  }
  HANDLE hValue = nullptr;
  HANDLE hCopy = nullptr;
  WCHAR* pValue = nullptr;
  WCHAR* pCopy = nullptr;
  DWORD dwType = 0;
  DWORD dwSize = 0;
  BOOL bDone = FALSE;
  if (RegQueryValueEx(hKey, kBootExecute, nullptr, &dwType, nullptr, &dwSize) != 0) {
    REPORT_EF();
  } else if (dwSize <= kSmallestBootExecute) {
    REPORT_EF();
  } else if (!AllocateMemory(dwSize, &hValue, &pValue) || !AllocateMemory(2 * dwSize, &hCopy, &pCopy)) {
    REPORT_EF();
  } else if (RegQueryValueEx(hKey, kBootExecute, nullptr, &dwType, reinterpret_cast<LPBYTE>(pValue), &dwSize) != 0) {
    REPORT_EF();
  } else {
    DWORD dwLength = CopyOtherEntries(pValue, dwSize / sizeof(WCHAR), pCopy);
    if (RegSetValueEx(hKey, kBootExecute, 0, dwType, reinterpret_cast<const BYTE*>(pCopy), dwLength) != 0) {
      REPORT_EF();
    } else {
      bDone = TRUE;
    }
  }
  if (RegCloseKey(hKey) != 0) {
    REPORT_EF();
    bDone = FALSE;
  }
  Release(hValue);
  Release(hCopy);
  return bDone;
}
