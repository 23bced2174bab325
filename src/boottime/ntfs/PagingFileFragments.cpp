// The paging-file fragment stage: a paging file in several pieces is moved
// whole into the largest free run of the volume when that run holds it.
#include "FreeSpac.h"
#include "NtfsMessages.h"
#include "OffLineDefrag.h"
#include "ProgressDisplay.h"
#include "StringTable.h"
#include "VolumeBitmapWriteBack.h"
#include "ntfssubs.h"

namespace {

constexpr LONGLONG kFirstUserRecord = 12;

struct BIG_LIST {
  LONGLONG llStartLcn;
  LONGLONG llSize;
};
constexpr LONG kBigListEntries = 200;

// Keeps the largest runs, largest first: a run goes before the first entry
// that is not larger; the smallest falls off a full list.
void EnterFreeRun(BIG_LIST* pList, LONG* plEntries, LONGLONG llStart, LONGLONG llSize) {
  LONG i = 0;
  while (i < *plEntries && pList[i].llSize > llSize) ++i;
  if (i == kBigListEntries) return;
  const LONG lLast = *plEntries < kBigListEntries ? *plEntries : kBigListEntries - 1;
  for (LONG j = lLast; j > i; --j) pList[j] = pList[j - 1];
  pList[i] = {llStart, llSize};
  if (*plEntries < kBigListEntries) ++*plEntries;
}

BOOL CollectFreeRuns(BIG_LIST* pList, LONG* plEntries) {
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  if (pBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  auto* pWords = reinterpret_cast<ULONG*>(pBitmap->Buffer);
  LONGLONG llLcn = 0;
  for (;;) {
    LONGLONG llStart = 0;
    LONGLONG llSize = 0;
    FindFreeExtent(pWords, VolData.TotalClusters, &llLcn, &llStart, &llSize);
    if (llSize == 0) break;
    EnterFreeRun(pList, plEntries, llStart, llSize);
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}

// Loads the paging file; the catalogue text that tells why it cannot be rebuilt, or 0.
ULONG LoadPagingFile(const DEFRAG_RUN* pRun) {
  LONGLONG llRecord = llPageFileFRN;
  VolData.FileRecordNumber = llPageFileFRN;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pRun->pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord) ||
      llRecord != llPageFileFRN) {
    return MSG_PAGING_FILE_RECORD_UNREADABLE;
  }
  VolData.StartingLcn = 0;
  if (!ManualGetExtentList(0)) return MSG_PAGING_FILE_EXTENTS_UNREADABLE;
  if (VolData.bCompressed) return MSG_PAGING_FILE_COMPRESSED;
  if (VolData.NumberOfFragments < 2) return MSG_PAGING_FILE_CONTIGUOUS;
  return 0;
}

}  // namespace

BOOL MinimizePagingFileFragments(DEFRAG_RUN* pRun) {
  ShowStageHeader(MSG_STAGE_PAGING_FILE_FRAGMENTS, &pRun->lStageNumber);
  if (!bPageFileFound || llPageFileFRN < kFirstUserRecord) {
    ShowMessage(GetString(MSG_NO_PAGING_FILE));
    return TRUE;
  }
  LONGLONG llMoved = 0;
  cProgress[0] = 0;
  HANDLE hList = nullptr;
  BIG_LIST* pList = nullptr;
  if (!AllocateMemory(kBigListEntries * sizeof(BIG_LIST), &hList, &pList)) {
    REPORT_EF();
    return FALSE;
  }
  if (!DirectReadVolumeBitmap()) {
    REPORT_EF();
    GlobalFree(hList);
    return FALSE;
  }
  const ULONG ulRefusal = LoadPagingFile(pRun);
  LONG lEntries = 0;
  if (ulRefusal != 0) {
    ShowMessage(GetString(ulRefusal));
  } else if (!CollectFreeRuns(pList, &lEntries)) {
    GlobalFree(hList);
    return FALSE;
  } else if (lEntries > 0 && pList[0].llSize >= VolData.NumberOfClusters) {
    if (MoveCurrentFile(pList[0].llStartLcn)) ++llMoved;
  } else {
    ShowMessage(GetString(MSG_NO_ROOM_FOR_PAGING_FILE));
  }
  GlobalFree(hList);
  ShowStageClosingLine(GetString(MSG_MOVED_DURING_PAGING_FILE_MINIMIZATION), llMoved, TRUE);
  return TRUE;
}
