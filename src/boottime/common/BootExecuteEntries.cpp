// Removing a program's entries from BootExecute, keeping every other entry
// in order.
#include "BootExecuteEntries.h"

#include "Messages.h"

namespace {

constexpr LPCWSTR kSessionManager = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr LPCWSTR kBootExecute = u"BootExecute";
// A value this small cannot hold an entry.
constexpr DWORD kSmallestBootExecute = 8;

// The entry names the program: it begins with the token, in any letter case.
bool NamesProgram(LPCWSTR pEntry, LPCWSTR pToken) {
  for (size_t i = 0; pToken[i] != 0; ++i) {
    if (RtlUpcaseUnicodeChar(pEntry[i]) != pToken[i]) return false;
  }
  return true;
}

// Copies the entries of the list that do not name the program, in order,
// each with its terminator, and ends the copy with an empty entry. The
// walk stays inside the units the list holds. Returns the copy's length in
// bytes, the final terminator included.
DWORD CopyOtherEntries(LPCWSTR pList, size_t units, LPCWSTR pToken, LPWSTR pCopy) {
  size_t in = 0;
  size_t out = 0;
  while (in < units && pList[in] != 0) {
    size_t length = 0;
    while (in + length < units && pList[in + length] != 0) ++length;
    if (!NamesProgram(pList + in, pToken)) {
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

BOOL RemoveBootExecuteEntries(LPCWSTR pToken) {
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
    DWORD dwLength = CopyOtherEntries(pValue, dwSize / sizeof(WCHAR), pToken, pCopy);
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
