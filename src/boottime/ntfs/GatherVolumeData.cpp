// The gathering pass: every file is counted and loaded once, its path is
// checked against the exclusions, the files under the metadata extension
// directory are cached, and the paging file's record number and size are
// found. The counts size the stages that follow.
#include "MftDefrag.h"
#include "NtfsMessages.h"
#include "OffLineDefrag.h"
#include "ProgressDisplay.h"
#include "RunOptions.h"
#include "StringTable.h"
#include "offnsubs.h"

namespace {

constexpr LONGLONG kRootRecord = 5;
constexpr LONGLONG kFirstUserRecord = 12;
constexpr LONGLONG kLocatedStep = 100;
constexpr LONG kFoundDirectoryLevel = 7;
constexpr DWORD kFileWork = 1;
constexpr DWORD kDirectoryWork = 2;
constexpr LPCWSTR kNoPath = u"X:\\COULDNT GET MEMORY FOR FILENAME";

void ShowFoundDirectory() {
  if (lLogLevel < kFoundDirectoryLevel) return;
  swprintf(cOutline, u"\nFound Directory: %s, NumClusters: %ld\n", VolData.cFileName,
           static_cast<LONG>(VolData.NumberOfClusters));
  ShowMessage(cOutline);
}

BOOL CountRootDirectory(DEFRAG_RUN* pRun) {
  LONGLONG llRecord = kRootRecord;
  VolData.FileRecordNumber = kRootRecord;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pRun->pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord) ||
      llRecord != kRootRecord) {
    TRACE_CALL(3, u"GatherVolumeData", u"BadRoot1");
    return FALSE;
  }
  if (!ManualGetExtentList(0)) {
    TRACE_CALL(3, u"GatherVolumeData", u"BadRoot2");
    return FALSE;
  }
  if (!ManualGetNtfsFilePath()) {
    wcscpy(VolData.cFileName, kNoPath);
    TRACE_CALL(3, u"GatherVolumeData", u"BadName2");
    return FALSE;
  }
  ++pRun->FilesOnDisk;
  pRun->NumberAttClusters += VolData.NumberAttribClusters;
  ++pRun->DirsOnDisk;
  pRun->NumberDirClusters += VolData.NumberOfClusters;
  ShowFoundDirectory();
  return TRUE;
}

DWORD WorkToCollect() {
  DWORD dwFlags = 0;
  if (lDirsOpt == 3 || lDirsOpt == 4) dwFlags |= kFileWork | kDirectoryWork;
  if (lDirsOpt == 1 || lDirsOpt == 2) dwFlags |= kDirectoryWork;
  if (lPageOpt == 2 || lPageOpt == 3) dwFlags |= kFileWork;
  if (lFileOpt == 1 || lFileOpt == 2) dwFlags |= kFileWork;
  return dwFlags;
}

// The paging file named in the registry is recognized by its path; one that
// is already in one piece needs no fragment minimization.
void NotePagingFile(DEFRAG_RUN* pRun) {
  if ((lPageOpt != 2 && lPageOpt != 3) || llPageFileFRN != -1 || !bPageFileFound ||
      _wcsicmp(VolData.cFileName, cPageFile) != 0) {
    return;
  }
  if (lPageOpt == 2 && VolData.NumberOfFragments < 2) {
    ShowMessage(GetString(MSG_PAGING_FILE_NOT_FRAGMENTED));
    lPageOpt = 0;
    if ((lFilesPending & 4) != 0) {
      lFileOpt = 0;
      lFilesPending &= ~4;
    }
    return;
  }
  llPageFileFRN = VolData.FileRecordNumber;
  pRun->llPageFileClusterCount = VolData.NumberOfClusters;
  pRun->llPageFileExtentCount = VolData.NumberOfExtents;
}

void ShowLocated(LONGLONG llFiles) {
  ForceProgress();
  swprintf(cOutline, GetString(MSG_LOCATED_FILES_AFTER_PREFIX), cProgress, static_cast<LONG>(llFiles));
  ShowProgress(cOutline);
}

}  // namespace

BOOL GatherVolumeData(DEFRAG_RUN* pRun) {
  ShowStageHeader(MSG_STAGE_GATHERING, &pRun->lStageNumber);
  if (!CountRootDirectory(pRun)) return FALSE;
  if (!InitializeProgress(VolData.TotalFileRecords, 100)) {
    REPORT_EF();
    return FALSE;
  }
  pRun->dwDirFlags = WorkToCollect();
  pRun->NumberAttClusters += GetMetadataClusterCount(pRun->pMftBitmap);

  STAGE_WALK walk;
  StartStageWalk(&walk, kFirstUserRecord, pRun->pMftBitmap, &pRun->lKbdCheck);
  while (NextStageRecord(&walk)) {
    VolData.StartingLcn = 0;
    ++pRun->FilesOnDisk;
    UpdateProgress();
    if (pRun->FilesOnDisk % kLocatedStep == 0) ShowLocated(pRun->FilesOnDisk);
    if (!ManualGetExtentList(0)) continue;
    pRun->NumberAttClusters += VolData.NumberAttribClusters;
    if (pRun->dwDirFlags == kDirectoryWork && !VolData.bDirectory) continue;
    if (!ManualGetNtfsFilePath()) {
      wcscpy(VolData.cFileName, kNoPath);
      return FALSE;
    }
    if (!CheckExcluded(FALSE)) {
      REPORT_EF();
      return FALSE;
    }
    if (IsParentExtend(kExtendRecord)) AddFRNToExtendCache();
    if (bShowEH && VolData.bExtremelyHugeFile) {
      swprintf(cOutline, u"\nInfo: ExHuge File: %s\n", VolData.cFileName);
      ShowMessage(cOutline);
    }
    NotePagingFile(pRun);
    if (VolData.bDirectory) {
      pRun->NumberDirClusters += VolData.NumberOfClusters;
      ShowFoundDirectory();
    }
  }
  if (walk.bAborted) return FALSE;
  if (NoFilesGathered(pRun)) {
    ShowMessage(GetString(MSG_NO_FILES_FOUND));
    return TRUE;
  }
  // The directory stages report the count with their targets.
  if (lDirsOpt != 0) return TRUE;
  // One message, so that the log holds the line as the screen shows it.
  swprintf(cOutline, GetString(MSG_LOCATED_FILES), static_cast<LONG>(pRun->FilesOnDisk));
  wcscat(cOutline, u"\n\n");
  ShowMessage(cOutline);
  return TRUE;
}
