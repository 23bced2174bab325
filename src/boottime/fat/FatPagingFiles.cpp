// What the paging-file option asks for while the volume is initialized:
// knowing the one paging file to minimize or place (and making room for a
// placement), or deleting and recreating the paging files to zero them.
#include "FatMessages.h"
#include "FatRunOptions.h"
#include "PagingFileRegistry.h"
#include "StringTable.h"
#include "offfat.h"

namespace {

constexpr LONGLONG kMegabyte = 1'048'576;
constexpr LONG kPageKeep = 0;
constexpr LONG kPageZero = 1;
constexpr LONG kPageMinimize = 2;
constexpr LONG kPagePlace = 3;
constexpr DWORD kFillBlocks = 16385;
constexpr LPCWSTR kFillText = u"IamaduckIamaduckIamaduckIamaduck";  // 64 bytes
// Pauses, in seconds, after the paging-file changes.
constexpr LONG kPlacementFileSettle = 30;
constexpr LONG kRecreatedFileSettle = 20;

void ShowWithPath(ULONG id, LPCWSTR pPath, bool diagnostic) {
  swprintf(cOutline, GetString(id), pPath);
  if (diagnostic) {
    ShowDiag(cOutline);
  } else {
    ShowMessage(cOutline);
  }
}

// Walks the registry's names for the one paging file to minimize or place;
// with a second one on the volume there is none to work on.
void FindTheOnePagingFile(bool diagnostic) {
  for (const WCHAR* pName = pPageFileNames; *pName != 0; pName += wcslen(pName) + 1) {
    if (bPageFileFound) {
      ShowDiag(GetString(MSG_MORE_THAN_ONE_PAGING_FILE));
      lPageOpt = kPageKeep;
      bPageFileFound = FALSE;
      return;
    }
    swprintf(cPageFile, u"%c:\\%s", VolData.cDrive[0], pName);
    ShowWithPath(MSG_PAGING_FILE_FOUND, cPageFile, diagnostic);
    bPageFileFound = TRUE;
  }
}

// Claims room for the paging file: a file of 16,385 blocks of the fill text.
void CreatePlacementFile() {
  HANDLE hFile = CreateFile(cPageFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) {
    ShowWithPath(MSG_CANNOT_OPEN_PAGING_FILE, cPageFile, false);
    return;
  }
  const DWORD dwBlock = static_cast<DWORD>(wcslen(kFillText) * sizeof(WCHAR));
  for (DWORD i = 0; i < kFillBlocks; ++i) {
    DWORD dwWritten = 0;
    if (!WriteFile(hFile, kFillText, dwBlock, &dwWritten, nullptr)) TRACE_CALL(2, u"Initialize", u"WriteFile");
  }
  FlushFileBuffers(hFile);
  CloseHandle(hFile);
  DelaySeconds(kPlacementFileSettle);
}

void PreparePlacement() {
  FindTheOnePagingFile(true);
  if (!bPageFileFound) return;
  GetPageFileBounds(cPageFile, &llPageFileMin, &llPageFileMax);
  LONGLONG llNeeded;
  if (llPageFileZone != -1 && llPageFileZone <= llPageFileMax) {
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
  // NOMOVE writes nothing: the room is not claimed.
  if (bPageFileFound && bMoveFiles) CreatePlacementFile();
}

// Deletes the paging file and recreates it empty.
void ZeroPagingFile(LPCWSTR pPath) {
  if (!DeleteFile(pPath)) {
    ShowWithPath(MSG_CANNOT_HANDLE_PAGING_FILE, pPath, false);
    return;
  }
  HANDLE hFile =
      CreateFile(pPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH, nullptr);
  if (hFile != INVALID_HANDLE_VALUE) CloseHandle(hFile);
  DeleteFile(pPath);
  DelaySeconds(kRecreatedFileSettle);
}

// Deletes each paging file and recreates it empty, and keeps it from being
// moved by making its path an exclusion pattern.
BOOL PrepareZeroing() {
  WCHAR cPath[kPageFileText];
  for (const WCHAR* pName = pPageFileNames; *pName != 0; pName += wcslen(pName) + 1) {
    swprintf(cPath, u"%c:\\%s", VolData.cDrive[0], pName);
    ShowWithPath(MSG_PAGING_FILE_FOUND, cPath, false);
    // NOMOVE writes nothing: the paging file stays as it is.
    if (bMoveFiles) ZeroPagingFile(cPath);
    if (wcslen(cPath) >= kExcludeText || lExcludes + 1 >= static_cast<LONG>(kExcludePatterns)) {
      REPORT_EF();
      return FALSE;
    }
    wcscpy(pExcludes[lExcludes++], cPath);
    bExcludes = TRUE;
  }
  return TRUE;
}

}  // namespace

BOOL PreparePagingFiles() {
  switch (lPageOpt) {
    case kPageMinimize:
      FindTheOnePagingFile(false);
      return TRUE;
    case kPagePlace:
      PreparePlacement();
      return TRUE;
    case kPageZero:
      return PrepareZeroing();
    default:
      return TRUE;
  }
}
