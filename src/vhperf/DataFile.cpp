// The volume performance files: name, creation, loading and update.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "LoadFile.h"
#include "PerfRecord.h"
#include "StorFile.h"
#include "VhPerf.h"

namespace {

constexpr WCHAR kProductKey[] = u"SOFTWARE\\Brackmoor\\Varnholt";
constexpr DWORD kPathNameBytes = 520;

template <typename T>
void Put(BYTE* pRecord, DWORD dwOffset, const T& value) {
  std::memcpy(pRecord + dwOffset, &value, sizeof value);
}

// The product's data folder: the string value "PathName" of the product key.
BOOL ReadPathName(WCHAR (&cPath)[kPathNameBytes / sizeof(WCHAR) + 1]) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_QUERY_VALUE, &hKey) != static_cast<LONG>(ERROR_SUCCESS)) {
    return FALSE;
  }
  DWORD dwType = 0;
  DWORD dwBytes = kPathNameBytes;
  const LONG lResult =
      RegQueryValueExW(hKey, u"PathName", nullptr, &dwType, reinterpret_cast<LPBYTE>(cPath), &dwBytes);
  RegCloseKey(hKey);
  // The buffer has room for one more terminator than the value may fill.
  cPath[kPathNameBytes / sizeof(WCHAR)] = u'\0';
  return lResult == static_cast<LONG>(ERROR_SUCCESS) && (dwType == REG_SZ || dwType == REG_EXPAND_SZ);
}

BOOL HeaderValid(const BYTE* pRecord, DWORD dwSize) {
  if (dwSize < sizeof PERF_HEADER_WORDS) return FALSE;
  return std::memcmp(pRecord, PERF_HEADER_WORDS, sizeof PERF_HEADER_WORDS) == 0;
}

}  // namespace

BOOL IsPRDataFilePresent(LPCWSTR cFileName) {
  HANDLE hFile = CreateFileW(cFileName, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(hFile);
  return TRUE;
}

BOOL BuildDataFileName(WCHAR cDrive, LPWSTR cFileName) {
  cFileName[0] = u'\0';
  WCHAR cPath[kPathNameBytes / sizeof(WCHAR) + 1] = {};
  if (!ReadPathName(cPath)) return FALSE;
  // The folder, "Volume", the letter in upper case and ".dat"; a name that
  // would not fit is not cut short but refused.
  const std::u16string_view folder(cPath);
  constexpr std::u16string_view prefix = u"Volume";
  constexpr std::u16string_view suffix = u".dat";
  if (folder.size() + prefix.size() + 1 + suffix.size() + 1 > kMaxFileName) return FALSE;
  LPWSTR p = cFileName;
  p = std::copy(folder.begin(), folder.end(), p);
  p = std::copy(prefix.begin(), prefix.end(), p);
  *p++ = UpperChar(cDrive);
  p = std::copy(suffix.begin(), suffix.end(), p);
  *p = u'\0';
  return IsPRDataFilePresent(cFileName);
}

BOOL CreateDataFile(LPCWSTR cFileName, WCHAR cDrive) {
  WCHAR cRoot[] = u"X:\\";
  cRoot[0] = cDrive;
  VOLUME_FACTS facts;
  if (!GetVolumeFacts(cRoot, &facts)) return FALSE;

  HGLOBAL hRecord = GlobalAlloc(GHND, PERF_RECORD_SIZE);
  if (hRecord == nullptr) return FALSE;
  auto* pRecord = static_cast<BYTE*>(GlobalLock(hRecord));
  std::memcpy(pRecord, PERF_HEADER_WORDS, sizeof PERF_HEADER_WORDS);
  Put(pRecord, PERF_AT_DRIVE_LETTER, UpperChar(cDrive));
  Put(pRecord, PERF_AT_VOLUME_BYTES, facts.ullVolumeBytes);
  Put(pRecord, PERF_AT_LABEL, facts.cLabel);
  Put(pRecord, PERF_AT_FILE_SYSTEM, facts.cFileSystem);
  Put(pRecord, PERF_AT_ACCESS_TIME, PERF_DEFAULT_ACCESS_TIME);
  Put(pRecord, PERF_AT_TRANSFER_TIME, PERF_DEFAULT_TRANSFER_TIME);
  Put(pRecord, PERF_AT_READ_TIMES, PERF_DEFAULT_READ_TIMES);
  SYSTEMTIME now;
  GetLocalTime(&now);
  Put(pRecord, PERF_AT_CREATION_TIME, now);
  Put(pRecord, PERF_AT_VOLUME_BYTES_AGAIN, facts.ullVolumeBytes);
  GlobalUnlock(hRecord);

  // CREATE_NEW: an existing file is never overwritten here.
  const BOOL bStored = StorFile(cFileName, hRecord, PERF_RECORD_SIZE, 0, CREATE_NEW);
  GlobalFree(hRecord);
  return bStored;
}

HGLOBAL LoadDataFile(LPCWSTR cFileName, DWORD* pdwSize) {
  *pdwSize = 0;
  DWORD dwSize = 0;
  HGLOBAL hLoaded = LoadFile(cFileName, &dwSize, FILE_SHARE_READ, OPEN_EXISTING);
  if (hLoaded == nullptr) return nullptr;
  const auto* pLoaded = static_cast<const BYTE*>(GlobalLock(hLoaded));
  HGLOBAL hCopy = nullptr;
  // A file too short to hold the header has none: it goes the way of a
  // wrong header.
  if (!HeaderValid(pLoaded, dwSize)) {
    GlobalUnlock(hLoaded);
    GlobalFree(hLoaded);
    DeleteFileW(cFileName);
    return nullptr;
  }
  hCopy = GlobalAlloc(GHND, dwSize);
  if (hCopy != nullptr) {
    std::memcpy(GlobalLock(hCopy), pLoaded, dwSize);
    GlobalUnlock(hCopy);
    *pdwSize = dwSize;
  }
  GlobalUnlock(hLoaded);
  GlobalFree(hLoaded);
  return hCopy;
}

BOOL UpdateDataFile(WCHAR cDrive) {
  WCHAR cFileName[kMaxFileName] = {};
  const BOOL bPresent = BuildDataFileName(cDrive, cFileName);
  if (cFileName[0] == u'\0') return FALSE;
  if (!bPresent && !CreateDataFile(cFileName, cDrive)) return FALSE;

  DWORD dwSize = 0;
  HGLOBAL hRecord = LoadDataFile(cFileName, &dwSize);
  if (hRecord == nullptr) return FALSE;
  if (dwSize != PERF_RECORD_SIZE) {
    // A good header but the wrong length: replaced by a new file at once.
    GlobalFree(hRecord);
    DeleteFileW(cFileName);
    if (!CreateDataFile(cFileName, cDrive)) return FALSE;
    hRecord = LoadDataFile(cFileName, &dwSize);
    if (hRecord == nullptr) return FALSE;
    if (dwSize != PERF_RECORD_SIZE) {
      GlobalFree(hRecord);
      return FALSE;
    }
  }
  auto* pRecord = static_cast<BYTE*>(GlobalLock(hRecord));
  Put(pRecord, PERF_AT_ACCESS_TIME, ullAccessTime);
  Put(pRecord, PERF_AT_TRANSFER_TIME, ullTransferTime);
  Put(pRecord, PERF_AT_READ_TIMES, ullReadTimes);
  GlobalUnlock(hRecord);
  // Overwrites the file from its start.
  const BOOL bStored = StorFile(cFileName, hRecord, PERF_RECORD_SIZE, FILE_SHARE_READ, OPEN_EXISTING);
  GlobalFree(hRecord);
  return bStored;
}
