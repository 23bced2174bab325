// The stage driver: the start (bitmaps, keyboard, the MFT's record), the
// MFT zone, the order of the stages and the end (last-files report, summary).
#include "OffLineDefrag.h"

#include "DamagedRecords.h"
#include "DirectoryStages.h"
#include "FreeSpac.h"
#include "Keyboard.h"
#include "MftDefrag.h"
#include "NtfsMessages.h"
#include "PagingFilePlacement.h"
#include "ProgressDisplay.h"
#include "StringTable.h"
#include "VolumeBitmapWriteBack.h"

namespace {

constexpr LONG kReasonMft = 2;
constexpr LONG kReasonPagingFile = 4;
constexpr LONG kZoneLevel = 2;
constexpr LONG kFileOptNone = 0;
constexpr LONG kFileOptFull = 1;
constexpr LONG kFileOptListed = 2;
constexpr LONG kPageOptMinimize = 2;
constexpr LONG kPageOptPlace = 3;

void ShowMftZone(LPCWSTR pPrefix) {
  if (lLogLevel < kZoneLevel) return;
  swprintf(cOutline, u"%sMFTZONESTART=0x%08lx MFTZONEEND=0x%08lx PSEUDOEND=0x%08lx DIRSEND=0x%08lx\n", pPrefix,
           static_cast<ULONG>(VolData.MftZoneStart), static_cast<ULONG>(VolData.MftZoneEnd),
           static_cast<ULONG>(VolData.PseudoMftZoneEnd), static_cast<ULONG>(VolData.DirsMftZoneEnd));
  ShowMessage(cOutline);
}

// The bitmaps, the keyboard watch and the MFT's own record.
BOOL StartRun(DEFRAG_RUN* pRun) {
  if (!DirectReadVolumeBitmap() || GlobalLock(VolData.hVolumeBitmap) == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  pRun->pMftBitmap = static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap));
  if (pRun->pMftBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  if (bKybd) {
    const NTSTATUS status = StartWatchKeyboard();
    if (status < 0) {
      ShowMessage(u"Error opening keyboard, aborting.\n");
      swprintf(cOutline, u"StartWatchKeyboard, status=0x%x.\n", status);
      ShowDiag(cOutline);
      DrainKeyboard();
      return FALSE;
    }
  }
  pRun->lStageNumber = -1;
  VolData.PageFileTargetStartLcn = -1;
  VolData.PageFileTargetEndLcn = -1;

  LONGLONG llRecord = 0;
  VolData.FileRecordNumber = 0;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pRun->pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord) ||
      llRecord != 0) {
    TRACE_CALL(3, u"OffLineDefrag", u"BadMFT1");
    return FALSE;
  }
  if (!ManualGetExtentList(0) || VolData.NumberOfExtents == 0) {
    TRACE_CALL(3, u"OffLineDefrag", u"BadMFT2");
    return FALSE;
  }
  pRun->NumberAttClusters += VolData.NumberAttribClusters;
  VolData.MftNumberOfClusters = VolData.NumberOfClusters;
  pRun->MFTStartingLcn = VolData.pExtentList[0].StartingLcn;
  return TRUE;
}

// The MFT zone starts at the MFT and holds it with a tenth to spare, but
// never more than an eighth of the volume unless the MFT itself needs it.
BOOL SetMftZone(const DEFRAG_RUN* pRun) {
  ShowMftZone(u"Before changes: ");
  LONGLONG llLength = VolData.MftZoneEnd - VolData.MftZoneStart + VolData.MftNumberOfClusters;
  if (llLength > VolData.TotalClusters / 8) llLength = VolData.TotalClusters / 8;
  if (VolData.MftNumberOfClusters + VolData.MftNumberOfClusters / 10 > llLength) {
    llLength = VolData.MftNumberOfClusters + VolData.MftNumberOfClusters / 10;
  }
  VolData.MftZoneStart = pRun->MFTStartingLcn;
  VolData.MftZoneEnd = VolData.MftZoneStart + llLength;
  ShowMftZone(u"After test 1: ");
  if (AbortBeforeStage()) return FALSE;
  SetForbiddenZone(VolData.pForbiddenZone, VolData.MftZoneStart, VolData.MftZoneEnd - VolData.MftZoneStart + 1, 0, 1);
  VolData.NumForbiddenZones = 1;
  return TRUE;
}

// The MFT stage and the metadata stage that open the run, each under its own number.
BOOL RunOpeningMftStages(DEFRAG_RUN* pRun) {
  return MinimizeMft(pRun) && !AbortBeforeStage() && MinimizeMetadataBeforeDirectoryStages(pRun);
}

// The MFT and paging-file stages that come before the gathering pass;
// FALSE when the driver has to end.
BOOL RunEarlyStages(DEFRAG_RUN* pRun) {
  if (lMFTOpt == 1 && !RunOpeningMftStages(pRun)) return FALSE;
  if (lPageOpt != 0 && !bPageFileFound) {
    lPageOpt = 0;
    DropReason(kReasonPagingFile);
  }
  return !PlacementWanted() || PlacePagingFile(pRun);
}

BOOL RunPagingFileFragmentStage(DEFRAG_RUN* pRun) {
  if (lPageOpt != kPageOptMinimize) return TRUE;
  if (AbortBeforeStage()) return FALSE;
  return MinimizePagingFileFragments(pRun);
}

// The stages after the gathering pass: placement once more (the number may
// now be known), the file stages and the paging file's fragments.
BOOL RunFileStages(DEFRAG_RUN* pRun) {
  if (PlacementWanted() && !PlacePagingFile(pRun)) return FALSE;
  if (lFileOpt == kFileOptListed) {
    if (AbortBeforeStage()) return FALSE;
    ShowStageHeader(MSG_STAGE_SPECIFIC_FILES, &pRun->lStageNumber);
    if (!ZudozeListedFiles(pRun)) return FALSE;
  } else if (lFileOpt == kFileOptFull) {
    if (!RunFullFilePasses(pRun)) return FALSE;
  } else if (lFileOpt != kFileOptNone) {
    ShowMessage(GetString(MSG_FILES_SUBOPTIONS_CONFLICT));
  }
  return RunPagingFileFragmentStage(pRun);
}

// The directory stages when an option asks for them; without a usable
// target the run goes on with the paging file's fragments alone.
BOOL RunStagesAfterGathering(DEFRAG_RUN* pRun) {
  if (lDirsOpt != 0) {
    if (AbortBeforeStage()) return FALSE;
    switch (RunDirectoryStages(pRun)) {
      case DirectoryOutcome::kEnded:
        return FALSE;
      case DirectoryOutcome::kSkipped:
        return RunPagingFileFragmentStage(pRun);
      case DirectoryOutcome::kDone:
        break;
    }
  }
  return RunFileStages(pRun);
}

BOOL RunStages(DEFRAG_RUN* pRun) {
  if (lMFTOpt != 1 && lDirsOpt == 0 && lPageOpt == 0 && lFileOpt == 0) return TRUE;
  // Before the first stage writes: no stage may move a damaged file or place anything on what it maps.
  if (!FindDamagedRecords(pRun->pMftBitmap)) return FALSE;
  if (!RunEarlyStages(pRun)) return FALSE;
  if (lDirsOpt == 0 && lPageOpt == 0 && lFileOpt == 0) return TRUE;
  if (AbortBeforeStage()) return FALSE;
  if (!GatherVolumeData(pRun)) return FALSE;
  if (NoFilesGathered(pRun)) return TRUE;
  return RunStagesAfterGathering(pRun);
}

}  // namespace

void DropReason(LONG lReason) {
  lFilesPending &= ~lReason;
  lDirsPending &= ~lReason;
  if (lDirsPending == 0) lDirsOpt = 0;
  if (lFilesPending == 0) lFileOpt = 0;
}

BOOL MinimizeMft(DEFRAG_RUN* pRun) {
  if (AbortBeforeStage()) return FALSE;
  if (!PartialDefragMFT(++pRun->lStageNumber, pRun->pMftBitmap, pRun->MFTStartingLcn, VolData.MftNumberOfClusters,
                        &lMFTOpt)) {
    REPORT_EF();
    return FALSE;
  }
  if (lMFTOpt == 0) DropReason(kReasonMft);
  return TRUE;
}

BOOL MinimizeMetadata(DEFRAG_RUN* pRun) {
  if (!ZudozeZetaData(++pRun->lStageNumber, pRun->pMftBitmap)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL MinimizeMftAndMetadata(DEFRAG_RUN* pRun) {
  return MinimizeMft(pRun) && !AbortBeforeStage() && MinimizeMetadata(pRun);
}

BOOL PlacementWanted() { return lPageOpt == kPageOptPlace && bPageFileFound && llPageFileFRN != -1; }

BOOL PlacePagingFile(DEFRAG_RUN* pRun) {
  if (AbortBeforeStage()) return FALSE;
  if (!PlaceVerifyPagingFile(++pRun->lStageNumber, llPageFileFRN, &llPageFileZone, pRun->pMftBitmap,
                             pRun->MFTStartingLcn, VolData.MftNumberOfClusters, &lPageOpt)) {
    REPORT_EF();
    return FALSE;
  }
  if (lPageOpt == 0) DropReason(kReasonPagingFile);
  return TRUE;
}

BOOL OffLineDefrag() {
  DEFRAG_RUN run{};
  BOOL bDone = StartRun(&run) && SetMftZone(&run);
  if (bDone) bDone = RunStages(&run);
  if (bDone && bLast50) {
    bDone = !AbortBeforeStage();
    if (bDone) GatherLastFiles(&run.lStageNumber, &run.FilesOnDisk, run.pMftBitmap);
  }
  if (bDone) {
    if (bKybd) DrainKeyboard();
    ShowMoveSummary();
  }
  if (run.pMftBitmap != nullptr) GlobalUnlock(VolData.hMftBitmap);
  return bDone;
}
