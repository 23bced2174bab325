// The listed-files stage: each file named on the command line by its record
// number is moved whole to the first free run that holds it. From here on
// the trace shows every moved file's listing lines.
#include "FreeSpac.h"
#include "NtfsMessages.h"
#include "OffLineDefrag.h"
#include "ProgressDisplay.h"
#include "RunOptions.h"
#include "VolumeBitmapWriteBack.h"
#include "offnsubs.h"

namespace {

constexpr LONGLONG kFirstUserRecord = 12;
constexpr LONG kListedFilesLogLevel = 4;

// The listed record itself, in use and a base record, loaded and named.
BOOL LoadListedFile(LONGLONG llListed, const DEFRAG_RUN* pRun) {
  LONGLONG llRecord = llListed;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pRun->pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord) ||
      llRecord != llListed ||
      reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(VolData.pFileRecord)->ReferenceCount == 0 ||
      !ManualGetExtentList(0)) {
    return FALSE;
  }
  if (!ManualGetNtfsFilePath()) wcscpy(VolData.cFileName, u"COULDN'T GET MEMORY FOR FILENAME");
  return TRUE;
}

}  // namespace

BOOL ZudozeListedFiles(DEFRAG_RUN* pRun) {
  if (!DirectReadVolumeBitmap()) {
    REPORT_EF();
    return FALSE;
  }
  LONGLONG llMoved = 0;
  lLogLevel = kListedFilesLogLevel;
  for (LONGLONG i = 0; i < glFileListX; ++i) {
    const LONGLONG llListed = glFileList[i];
    if (llListed >= VolData.TotalFileRecords || llListed < kFirstUserRecord) continue;
    VolData.FileRecordNumber = llListed;
    swprintf(cOutline, u"Addressing file %ld....\n", static_cast<LONG>(llListed));
    ShowDiag(cOutline);
    if (AbortAfterRecord(&pRun->lKbdCheck)) return FALSE;
    if (!LoadListedFile(llListed, pRun)) continue;
    if (VolData.bDirectory || !MayMoveCurrentFile(bMoveFiles)) continue;
    LONGLONG llFreeStart = 0;
    LONGLONG llFreeCount = 0;
    FindSafeFreeSpace(VolData.NumberOfClusters, 0, VolData.TotalClusters - 1, &llFreeStart, &llFreeCount,
                      VolData.pForbiddenZone, VolData.NumForbiddenZones);
    if (llFreeCount < VolData.NumberOfClusters) continue;
    if (MoveCurrentFile(llFreeStart)) ++llMoved;
  }
  ShowStageClosingLine(u"\rMoved %ld files during specific file moves", llMoved, TRUE);
  return TRUE;
}
