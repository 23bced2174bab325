// What the paging-file option asks for while the volume is initialized:
// knowing the one paging file to minimize or place (and making room for a
// placement), or deleting and recreating the paging files to zero them.
#include <cstring>

#include "NtfsMessages.h"
#include "PagingFileRegistry.h"
#include "RunOptions.h"
#include "StringTable.h"
#include "offntfs.h"

namespace {

constexpr LONGLONG kMegabyte = 1'048'576;
constexpr LONG kPageKeep = 0;
constexpr LONG kPageZero = 1;
constexpr LONG kPageMinimize = 2;
constexpr LONG kPagePlace = 3;
constexpr DWORD kFillBlocks = 16385;
// Pauses, in seconds, after the paging-file changes.
constexpr LONG kPlacementFileSettle = 30;
constexpr LONG kRecreatedFileSettle = 20;

// Walks the registry's names for the one paging file to minimize or place.
// A second paging file on the volume ends the preparation with a failure.
bool FindTheOnePagingFile(bool diagnostic) {
  WCHAR cPath[kPageFileText];
  for (const WCHAR* pName = pPageFileNames; *pName != 0; pName += wcslen(pName) + 1) {
    if (bPageFileFound) {
      ShowDiag(GetString(MSG_MORE_THAN_ONE_PAGING_FILE));
      bPageFileFound = FALSE;
      lPageOpt = kPageKeep;
      return false;
    }
    swprintf(cPath, u"%c:\\%s", VolData.cDrive[0], pName);
    swprintf(cOutline, GetString(MSG_PAGING_FILE_FOUND), cPath);
    if (diagnostic) {
      ShowDiag(cOutline);
    } else {
      ShowMessage(cOutline);
    }
    wcsncpy(cPageFile, cPath, kPageFileText - 1);
    bPageFileFound = TRUE;
  }
  return true;
}

// Claims room for the paging file: a file of 16,385 blocks of "Iamaduck"
// eight times over.
void CreatePlacementFile() {
  HANDLE hFile = CreateFile(cPageFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) {
    swprintf(cOutline, GetString(MSG_CANNOT_OPEN_PAGING_FILE), cPageFile);
    ShowMessage(cOutline);
    return;
  }
  char block[64];
  for (int i = 0; i < 8; ++i) std::memcpy(block + 8 * i, "Iamaduck", 8);
  for (DWORD i = 0; i < kFillBlocks; ++i) {
    DWORD written = 0;
    if (!WriteFile(hFile, block, sizeof block, &written, nullptr) || written != sizeof block) {
      TRACE_CALL(2, u"PreparePagingFiles", u"WriteFile");
    }
  }
  FlushFileBuffers(hFile);
  CloseHandle(hFile);
  DelaySeconds(kPlacementFileSettle);
}

bool PreparePlacement() {
  if (!FindTheOnePagingFile(true)) return false;
  if (!bPageFileFound) return true;
  GetPageFileBounds(cPageFile, &llPageFileMin, &llPageFileMax);
  LONGLONG llNeeded;
  if (llPageFileZone != -1 && llPageFileMax >= llPageFileZone) {
    llNeeded = llPageFileZone < 0 ? 0 : llPageFileZone;
  } else {
    llNeeded = (llPageFileMax * kMegabyte + VolData.BytesPerCluster - 1) / VolData.BytesPerCluster;
  }
  llNeeded += VolData.TotalClusters * 15 / 100;
  if (VolData.TotalClusters - VolData.UsedClusters < llNeeded) {
    ShowMessage(GetString(MSG_PLACEMENT_SPACE_SHORT));
    ShowMessage(GetString(MSG_PLACEMENT_NOT_PERFORMED));
    if (!bSkipFreeCheck) {
      lPageOpt = kPageKeep;
      bPageFileFound = FALSE;
    }
  }
  // NOMOVE is a dry run: the volume is not written, not even through the file system.
  if (bPageFileFound && bMoveFiles) CreatePlacementFile();
  return true;
}

// Deletes the paging file and recreates it empty.
void ZeroPagingFile(LPCWSTR cPath) {
  if (!DeleteFile(cPath)) {
    swprintf(cOutline, GetString(MSG_CANNOT_HANDLE_PAGING_FILE), cPath);
    ShowMessage(cOutline);
    return;
  }
  HANDLE hFile =
      CreateFile(cPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH, nullptr);
  if (hFile != INVALID_HANDLE_VALUE) CloseHandle(hFile);
  DeleteFile(cPath);
  DelaySeconds(kRecreatedFileSettle);
}

// Zeroes each paging file (not with NOMOVE, a dry run, which writes nothing)
// and keeps it from being moved by making its name an exclusion pattern.
bool PrepareZeroing() {
  WCHAR cPath[kPageFileText];
  for (const WCHAR* pName = pPageFileNames; *pName != 0; pName += wcslen(pName) + 1) {
    swprintf(cPath, u"%c:\\%s", VolData.cDrive[0], pName);
    swprintf(cOutline, GetString(MSG_PAGING_FILE_FOUND), cPath);
    ShowDiag(cOutline);
    if (bMoveFiles) ZeroPagingFile(cPath);
    if (wcslen(cPath) >= kExcludeText || lExcludes + 1 >= static_cast<LONG>(kExcludePatterns)) {
      REPORT_EF();
      return false;
    }
    wcscpy(pExcludes[lExcludes++], cPath);
    bExcludes = TRUE;
  }
  lPageOpt = kPageKeep;
  return true;
}

}  // namespace

BOOL PreparePagingFiles() {
  switch (lPageOpt) {
    case kPageMinimize:
      return FindTheOnePagingFile(false) ? TRUE : FALSE;
    case kPagePlace:
      return PreparePlacement() ? TRUE : FALSE;
    case kPageZero:
      return PrepareZeroing() ? TRUE : FALSE;
    default:
      return TRUE;
  }
}
