#include "PagingFileRegistry.h"

#include <cstring>

namespace {

constexpr LPCWSTR kMemoryManagement = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
constexpr LPCWSTR kPagingFiles = u"PagingFiles";

// Reads "PagingFiles" into a fresh block: entries "path initial maximum",
// each terminated, the list ended by an empty entry. The block is a little
// larger than the value and zero-filled, so the list is always terminated.
BOOL ReadPagingFiles(HANDLE* phBlock, WCHAR** ppList, bool traced) {
  HKEY hKey = nullptr;
  if (traced) TRACE_CALL(9, u"GetPageFileBounds", u"RegOpenKeyEx");
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kMemoryManagement, 0, KEY_QUERY_VALUE, &hKey) != 0) {
    REPORT_EF();
    return FALSE;
  }
  DWORD dwType = 0;
  DWORD dwSize = 0;
  if (traced) TRACE_CALL(9, u"GetPageFileBounds", u"RegQueryValueEx");
  if (RegQueryValueEx(hKey, kPagingFiles, nullptr, &dwType, nullptr, &dwSize) != 0) {
    REPORT_EF();
    RegCloseKey(hKey);
    return FALSE;
  }
  if (dwSize < 2) dwSize = 2;
  if (traced) TRACE_CALL(9, u"GetPageFileBounds", u"AllocateMemory");
  if (!AllocateMemory(dwSize, phBlock, ppList)) {
    REPORT_EF();
    RegCloseKey(hKey);
    return FALSE;
  }
  if (traced) TRACE_CALL(9, u"GetPageFileBounds", u"RegQueryValueEx2");
  if (RegQueryValueEx(hKey, kPagingFiles, nullptr, &dwType, reinterpret_cast<LPBYTE>(*ppList), &dwSize) != 0) {
    REPORT_EF();
    RegCloseKey(hKey);
    return FALSE;
  }
  if (traced) TRACE_CALL(9, u"GetPageFileBounds", u"RegCloseKey");
  if (RegCloseKey(hKey) != 0) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

// The path of an entry below its volume's root: what follows "X:\", so that
// a paging file in a folder is not taken for a file of its name in the root;
// for any other form, the text after the last backslash.
const WCHAR* PathBelowRoot(const WCHAR* pPath) {
  if (pPath[0] != 0 && pPath[1] == u':' && pPath[2] == u'\\') return pPath + 3;
  const WCHAR* pSlash = wcsrchr(pPath, u'\\');
  return pSlash != nullptr ? pSlash + 1 : pPath;
}

const WCHAR* SkipBlanks(const WCHAR* p) {
  while (*p == u' ') ++p;
  return p;
}

}  // namespace

BOOL GetPagefileNames(WCHAR cLetter, HANDLE* phNames, WCHAR** ppNames) {
  if (!ReadPagingFiles(phNames, ppNames, false)) return FALSE;
  const WCHAR cUpper = RtlUpcaseUnicodeChar(cLetter);
  WCHAR* pIn = *ppNames;
  WCHAR* pOut = *ppNames;
  // Keep the names of this volume's entries, compacted in place.
  while (*pIn != 0) {
    size_t length = wcslen(pIn);
    if (RtlUpcaseUnicodeChar(pIn[0]) == cUpper) {
      if (WCHAR* pBlank = wcschr(pIn, u' ')) *pBlank = 0;
      const WCHAR* pName = PathBelowRoot(pIn);
      size_t nameLength = wcslen(pName);
      std::memmove(pOut, pName, (nameLength + 1) * sizeof(WCHAR));
      pOut += nameLength + 1;
    }
    pIn += length + 1;
  }
  *pOut = 0;
  return TRUE;
}

BOOL GetPageFileBounds(LPCWSTR pPageFile, LONGLONG* pllMin, LONGLONG* pllMax) {
  *pllMin = -1;
  *pllMax = -1;
  HANDLE hList = nullptr;
  WCHAR* pList = nullptr;
  if (!ReadPagingFiles(&hList, &pList, true)) {
    if (hList != nullptr) GlobalFree(hList);
    return FALSE;
  }
  const size_t n = wcslen(pPageFile);
  for (const WCHAR* pEntry = pList; *pEntry != 0; pEntry += wcslen(pEntry) + 1) {
    TRACE_CALL(9, u"GetPageFileBounds", u"ParseLoopA");
    if (wcslen(pEntry) < n || _wcsnicmp(pEntry, pPageFile, n) != 0) continue;
    const WCHAR* p = pEntry + n;
    if (*p != 0) p = SkipBlanks(p + 1);
    LONG lFirst = wcstol(p, nullptr, 10);
    while (*p != 0 && *p != u' ') ++p;
    LONG lSecond = wcstol(SkipBlanks(p), nullptr, 10);
    *pllMin = lFirst;
    *pllMax = lSecond > lFirst ? lSecond : lFirst;
    break;
  }
  GlobalFree(hList);
  return TRUE;
}

BOOL RebuildPageFiles(LPCWSTR pVolume) {
  if (!GetPagefileNames(pVolume[0], &hPageFileNames, &pPageFileNames)) {
    REPORT_EF();
    return FALSE;
  }
  BOOL bAllCreated = TRUE;
  WCHAR cPath[kPageFileText];
  for (const WCHAR* pName = pPageFileNames; *pName != 0; pName += wcslen(pName) + 1) {
    swprintf(cPath, u"%c:\\%s", pVolume[0], pName);
    HANDLE hFile = CreateFile(cPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
      bAllCreated = FALSE;
      continue;
    }
    CloseHandle(hFile);
  }
  return bAllCreated;
}
