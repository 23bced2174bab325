// Where the directory stages put directories and attributes: the bounds of
// each directory option and the forbidden zones 1 and 2 that hold them.
#include <algorithm>

#include "DirectoryStages.h"
#include "FreeSpac.h"
#include "NtfsMessages.h"
#include "StringTable.h"
#include "VolumeBitmapWriteBack.h"

namespace {

// Option 3 puts the area this far behind the MFT zone when it does not fit before it.
constexpr LONGLONG kGapBehindMftZone = 33;

LONGLONG Need(const DEFRAG_RUN* pRun) { return pRun->NumberAttClusters + pRun->NumberDirClusters; }

void SetAreaZones(const DIRECTORY_AREA& area, LONGLONG llHonoured) {
  SetForbiddenZone(VolData.pForbiddenZone, area.LoDirBound, area.HiDirBound - area.LoDirBound + 1, kDirectoryZone,
                   llHonoured);
  SetForbiddenZone(VolData.pForbiddenZone, area.LoAttBound, area.HiAttBound - area.LoAttBound + 1, kAttributeZone,
                   llHonoured);
  VolData.NumForbiddenZones = 3;
}

void ShowNeed(LONGLONG llClusters) {
  swprintf(cOutline, GetString(MSG_NEED_DIRECTORY_CLUSTERS), static_cast<LONG>(llClusters));
  ShowMessage(cOutline);
}

void ShowLocatedFiles(const DEFRAG_RUN* pRun) {
  swprintf(cOutline, GetString(MSG_LOCATED_FILES), static_cast<LONG>(pRun->FilesOnDisk));
  ShowMessage(cOutline);
}

// One run that holds everything; the stages themselves still take the first
// run that holds each object.
DirectoryOutcome TargetFirstFreeRun(const DEFRAG_RUN* pRun, DIRECTORY_AREA* pArea) {
  LONGLONG llStart = 0;
  LONGLONG llCount = 0;
  FindSafeFreeSpace(Need(pRun), 0, VolData.TotalClusters - 1, &llStart, &llCount, VolData.pForbiddenZone,
                    VolData.NumForbiddenZones);
  pArea->LoDirBound = llStart;
  pArea->HiDirBound = pArea->LoDirBound + pRun->NumberDirClusters;
  pArea->LoAttBound = pArea->HiDirBound + 1;
  pArea->HiAttBound = pArea->HiDirBound + pRun->NumberAttClusters + 1;
  SetAreaZones(*pArea, 0);
  if (llCount >= Need(pRun)) return DirectoryOutcome::kDone;
  ShowLocatedFiles(pRun);
  ShowNeed(pRun->NumberDirClusters);
  ShowDiag(GetString(MSG_NO_ROOM_FOR_DIRECTORIES));
  return DirectoryOutcome::kSkipped;
}

DirectoryOutcome TargetFrontOfVolume(DIRECTORY_AREA* pArea) {
  if (!DirectReadVolumeBitmap()) {
    REPORT_EF();
    return DirectoryOutcome::kEnded;
  }
  pArea->LoDirBound = pArea->LoAttBound = 0;
  pArea->HiDirBound = pArea->HiAttBound = VolData.TotalClusters;
  return DirectoryOutcome::kDone;
}

// The directory area from llLow on with a tenth to spare, the attribute area
// right behind it with a tenth to spare; neither reaches past the volume.
DirectoryOutcome TargetFrom(const DEFRAG_RUN* pRun, LONGLONG llLow, DIRECTORY_AREA* pArea) {
  pArea->LoDirBound = std::min(llLow, VolData.TotalClusters);
  pArea->HiDirBound =
      std::min(pArea->LoDirBound + pRun->NumberDirClusters + pRun->NumberDirClusters / 10, VolData.TotalClusters);
  pArea->LoAttBound = std::min(pArea->HiDirBound + 1, VolData.TotalClusters);
  pArea->HiAttBound =
      std::min(pArea->LoAttBound + pRun->NumberAttClusters + pRun->NumberAttClusters / 10, VolData.TotalClusters);
  SetAreaZones(*pArea, 1);
  return DirectoryOutcome::kDone;
}

LONGLONG MftZoneTargetStart(const DEFRAG_RUN* pRun) {
  return Need(pRun) < VolData.MftZoneStart ? 0 : VolData.MftZoneEnd + kGapBehindMftZone;
}

// The area starts where the volume bitmap's first run ends, or at the
// volume's middle when the last file the gathering pass loaded touches an
// honoured zone from there.
LONGLONG BitmapTargetStart() {
  VolData.StartingLcn = VolData.Mft2EndLcn;
  LONGLONG llZone = 0;
  return IsInForbiddenZone(VolData.pForbiddenZone, VolData.NumForbiddenZones, &llZone) ? VolData.TotalClusters / 2
                                                                                       : VolData.Mft2EndLcn;
}

}  // namespace

DirectoryOutcome SetDirectoryTargets(const DEFRAG_RUN* pRun, LONG lOption, DIRECTORY_AREA* pArea) {
  switch (lOption) {
    case kFirstFreeRunOption:
      return TargetFirstFreeRun(pRun, pArea);
    case kFrontOfVolumeOption:
      return TargetFrontOfVolume(pArea);
    case kMftZoneOption:
      return TargetFrom(pRun, MftZoneTargetStart(pRun), pArea);
    case kBehindBitmapStartOption:
      return TargetFrom(pRun, BitmapTargetStart(), pArea);
    default:
      ShowMessage(u"Bad Algorithm Selection.  Quitting now.\n");
      return DirectoryOutcome::kSkipped;
  }
}

void ShowDirectoryTargets(const DEFRAG_RUN* pRun, const DIRECTORY_AREA& area) {
  ShowLocatedFiles(pRun);
  ShowNeed(Need(pRun));
  swprintf(cOutline, GetString(MSG_DIRECTORY_TARGET_AREA), static_cast<ULONG>(area.LoDirBound),
           static_cast<ULONG>(area.HiAttBound));
  ShowMessage(cOutline);
}
