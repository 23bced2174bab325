// The report of the last files on the disk: every file record is read and
// loaded, and the 50 files with the highest first clusters are kept in
// ascending order of first cluster and listed with their paths.
#include "NtfsMessages.h"
#include "ProgressDisplay.h"
#include "StringTable.h"
#include "offnsubs.h"

namespace {

constexpr LONG kTableEntries = static_cast<LONG>(kLast50Entries);
constexpr LONGLONG kLocatedStep = 100;

void Place(LONG lEntry, LONGLONG llStartingLcn, LPCWSTR pFileName) {
  plLast50[lEntry].StartingLcn = llStartingLcn;
  plLast50[lEntry].cFileName[0] = 0;
  wcsncat(plLast50[lEntry].cFileName, pFileName, kLast50Name - 1);
}

// Entries are moved by their used part only: a whole entry is 64 KiB.
void MoveEntry(LONG lTo, LONG lFrom) {
  plLast50[lTo].StartingLcn = plLast50[lFrom].StartingLcn;
  wcscpy(plLast50[lTo].cFileName, plLast50[lFrom].cFileName);
}

// Entries from..to-1 one place toward the end, or toward the start.
void MoveTowardEnd(LONG lFrom, LONG lTo) {
  for (LONG i = lTo; i > lFrom; --i) MoveEntry(i, i - 1);
}
void MoveTowardStart(LONG lFrom, LONG lTo) {
  for (LONG i = lFrom; i < lTo; ++i) MoveEntry(i - 1, i);
}

}  // namespace

void EnterLastFile(LONGLONG llStartingLcn, LPCWSTR pFileName) {
  if (lLast50 == 0) {
    Place(0, llStartingLcn, pFileName);
    lLast50 = 1;
    return;
  }
  LONG i = 0;
  while (i < lLast50 && plLast50[i].StartingLcn <= llStartingLcn) ++i;
  const bool bFull = lLast50 == kTableEntries;
  if (!bFull) {
    MoveTowardEnd(i, lLast50);
    Place(i, llStartingLcn, pFileName);
    ++lLast50;
    return;
  }
  // Full: the entry with the lowest first cluster leaves to make room.
  if (i == 0) return;
  MoveTowardStart(1, i);
  Place(i - 1, llStartingLcn, pFileName);
}

void ShowLastFiles() {
  ShowDiag(u"\n\nThe last files on the disk are:\n");
  for (LONG i = 0; i < lLast50; ++i) {
    swprintf(cOutline, u"@LCN 0x%08lx: %s\n", plLast50[i].StartingLcn, plLast50[i].cFileName);
    ShowDiag(cOutline);
  }
  ShowDiag(u"\n");
}

void GatherLastFiles(LONG* plStageNumber, LONGLONG* pFilesOnDisk, const BYTE* pMftBitmap) {
  swprintf(cOutline, GetString(MSG_STAGE_FILE_PLACEMENT), ++*plStageNumber);
  ShowMessage(cOutline);
  *pFilesOnDisk = 0;
  lLast50 = 0;
  for (LONGLONG llRecord = 1; llRecord < VolData.TotalFileRecords; ++llRecord) {
    VolData.FileRecordNumber = llRecord;
    if (!GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) continue;
    if (llRecord >= VolData.TotalFileRecords) break;
    if (reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(VolData.pFileRecord)->ReferenceCount == 0) continue;
    VolData.FileRecordNumber = llRecord;
    VolData.StartingLcn = 0;
    if (!ManualGetExtentList(0)) continue;
    if (++*pFilesOnDisk % kLocatedStep == 0) {
      swprintf(cOutline, GetString(MSG_LOCATED_FILES), *pFilesOnDisk);
      ShowProgress(cOutline);
    }
    if (!ManualGetNtfsFilePath()) wcscpy(VolData.cFileName, u"X:\\COULDNT GET MEMORY FOR FILENAME");
    if (!VolData.bDirectory && VolData.NumberOfClusters > 0) EnterLastFile(VolData.StartingLcn, VolData.cFileName);
  }
  ShowLastFiles();
}
