// The record walk, the abort polls, the headers and the listing lines that
// every stage loop shares.
#include "StageLoop.h"

#include "Keyboard.h"
#include "NtfsMessages.h"
#include "RunOptions.h"
#include "StringTable.h"
#include "moventfs.h"
#include "offnsubs.h"

namespace {

// AbortAfterRecord compares with <=, so the keyboard is asked on the 501st record counted, and the
// count then starts again from 0.
constexpr LONGLONG kRecordsBetweenPolls = 500;
// Any next record from 6 to 11 is raised to 12. A walk that reads record 5 therefore goes on at
// 12, and records 6 to 11 are never read.
constexpr LONGLONG kRootRecord = 5;
constexpr LONGLONG kFirstUserRecord = 12;
constexpr LONG kListingLevel = 4;
constexpr LONG kAllExtentsLevel = 6;

// TRUE only when CheckForAbort reports an abort; the cancelled message then goes to the diagnostic
// output.
BOOL AbortConfirmed() {
  if (!CheckForAbort(static_cast<BOOLEAN>(bKybd))) return FALSE;
  ShowDiag(GetString(MSG_CANCELLED_BY_OPERATOR));
  return TRUE;
}

// Both LCNs are cast to ULONG for the 0x%08lx format, so only their low 32 bits show. An extent at
// 10 of 4 clusters shows 0x0000000a-0x0000000d.
void ShowExtentLine(LONGLONG llEntry) {
  const EXTENT_LIST& extent = VolData.pExtentList[llEntry];
  swprintf(cOutline, u"...Exnt#=%06ld, Lcns=0x%08lx-0x%08lx\n", static_cast<LONG>(llEntry),
           static_cast<ULONG>(extent.StartingLcn), static_cast<ULONG>(extent.StartingLcn + extent.ClusterCount - 1));
  ShowMessage(cOutline);
}

}  // namespace

// The poll counter is taken as given, not reset, so its count runs on from one stage's walk into
// the next.
void StartStageWalk(STAGE_WALK* pWalk, LONGLONG llFirst, const BYTE* pMftBitmap, LONGLONG* plKbdCheck) {
  pWalk->llNext = llFirst;
  pWalk->pMftBitmap = pMftBitmap;
  pWalk->plKbdCheck = plKbdCheck;
  pWalk->bAborted = FALSE;
}

BOOL NextStageRecord(STAGE_WALK* pWalk) {
  while (!pWalk->bAborted && pWalk->llNext < VolData.TotalFileRecords) {
    LONGLONG llRecord = pWalk->llNext;
    VolData.FileRecordNumber = llRecord;
    // GetFrs may move llRecord forward past free records. The walk follows the record it returns,
    // not the one it asked for.
    if (!GetFrs(&llRecord, VolData.pMftExtentList, pWalk->pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) {
      // GetFrs has passed over the free records before the one it could not read: the walk goes on after it.
      pWalk->llNext = llRecord + 1;
      continue;
    }
    // The poll is counted per record read, including records later passed over, not per record
    // returned.
    if (AbortAfterRecord(pWalk->plKbdCheck)) {
      pWalk->bAborted = TRUE;
      return FALSE;
    }
    // A record number from GetFrs that lies past the MFT's end ends the walk.
    if (llRecord >= VolData.TotalFileRecords) break;
    pWalk->llNext = llRecord + 1;
    // After the root directory the walk goes on with the first record that is not the file system's own.
    if (pWalk->llNext > kRootRecord && pWalk->llNext < kFirstUserRecord) pWalk->llNext = kFirstUserRecord;
    // The next position is already set, so a record with no references is simply skipped.
    if (reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(VolData.pFileRecord)->ReferenceCount == 0) continue;
    // Set again because GetFrs may have read a later record than the one named at the loop's top.
    VolData.FileRecordNumber = llRecord;
    return TRUE;
  }
  // Every ending parks llNext at the end, so later calls return FALSE at once.
  pWalk->llNext = VolData.TotalFileRecords;
  return FALSE;
}

BOOL NextStageFile(STAGE_WALK* pWalk) {
  while (NextStageRecord(pWalk)) {
    VolData.StartingLcn = 0;
    // A file whose extent list cannot be loaded is skipped, and the walk goes on with the next
    // record.
    if (!ManualGetExtentList(0)) continue;
    NameFileForLog();
    return TRUE;
  }
  return FALSE;
}

// With the counter at 500, this call raises it to 501, asks the keyboard and resets it to 0.
BOOL AbortAfterRecord(LONGLONG* plKbdCheck) {
  if (++*plKbdCheck <= kRecordsBetweenPolls) return FALSE;
  *plKbdCheck = 0;
  return AbortConfirmed();
}

BOOL AbortBeforeStage() { return AbortConfirmed(); }

void ShowStageHeader(ULONG ulHeader, LONG* plStageNumber) {
  // The number is raised before it is formatted, so a counter starting at 0 gives the first header
  // the number 1.
  swprintf(cOutline, GetString(ulHeader), ++*plStageNumber);
  ShowMessage(cOutline);
}

void NameFileForLog() {
  if (lLogLevel < kListingLevel) return;
  // On failure the placeholder is put into cFileName, so the listing lines still carry a name.
  if (!ManualGetNtfsFilePath()) wcscpy(VolData.cFileName, u"COULDN'T GET MEMORY FOR FILENAME");
}

BOOL MayMoveCurrentFile(BOOL bMoveOption) { return LegalToMove() && bMoveOption && VolData.NumberOfClusters > 0; }

void ShowFileBeforeMove(LONGLONG llFoundLcn) {
  if (lLogLevel < kListingLevel) return;
  swprintf(cOutline, u"Name=%s, Size = %ld Clusters, #Extents=%ld, #Fragments=%ld\n", VolData.cFileName,
           static_cast<LONG>(VolData.NumberOfClusters), static_cast<LONG>(VolData.NumberOfExtents),
           static_cast<LONG>(VolData.NumberOfFragments));
  ShowMessage(cOutline);
  // The loop's second bound stops at NumberOfExtents, so a file with no extents lists none even
  // below level 6.
  const LONGLONG llShown = lLogLevel >= kAllExtentsLevel ? VolData.NumberOfExtents : 1;
  for (LONGLONG i = 0; i < llShown && i < VolData.NumberOfExtents; ++i) ShowExtentLine(i);
  swprintf(cOutline, u"Found space at Lcn=0x%08lx for %ld Clusters\n", static_cast<ULONG>(llFoundLcn),
           static_cast<LONG>(VolData.NumberOfClusters));
  ShowDiag(cOutline);
}

BOOL MoveCurrentFile(LONGLONG llFoundLcn) {
  // Without the move option nothing is listed or moved, and the caller sees the same FALSE as a
  // failed move.
  if (!bMoveFiles) return FALSE;
  ShowFileBeforeMove(llFoundLcn);
  TRACE_CALL(5, u"OffLineDefrag", u"NTFSMoveFile");
  return NTFSMoveFile(llFoundLcn);
}
