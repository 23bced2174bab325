// The volume's initialization: opened and measured, 12-bit FATs refused,
// the paging files looked up; then the bitmap and the walk's start.
#include "DasdRead.h"
#include "FastFat2.h"
#include "FatMessages.h"
#include "FatVolumeCheck.h"
#include "PagingFileRegistry.h"
#include "StringTable.h"
#include "offfat.h"

namespace {

// The volume checked before anything is written to it; a refusal is told on
// the screen in one line, its error report is in the log.
BOOL CheckVolumeBeforeWrites() {
  FatVolumeVerdict verdict = FatVolumeVerdict::kFailed;
  if (GetFatBootSector()) {
    verdict = CheckFatVolume(bMoveFiles);
  } else {
    REPORT_EF();
  }
  if (verdict == FatVolumeVerdict::kSound) return TRUE;
  if (verdict == FatVolumeVerdict::kDamaged) {
    ShowVolumeNeedsCheck();
  } else {
    swprintf(cOutline, u"Drive %c: could not be read for its check; nothing was changed.\n", VolData.cDrive[0]);
    ShowMessage(cOutline);
  }
  return FALSE;
}

}  // namespace

BOOL Initialize(LPCWSTR pVolume) {
  ClearVolData();
  wcsncpy(VolData.cDrive, pVolume, kDriveText - 1);
  CharUpper(VolData.cDrive);
  if (!OpenFatVolume()) {
    swprintf(cOutline, GetString(MSG_INITIALIZATION_FAILED), VolData.cDrive[0]);
    ShowMessage(cOutline);
    return FALSE;
  }
  VolData.ExtentListBytes = kInitialExtentListBytes;
  if (!AllocateMemory(static_cast<DWORD>(VolData.ExtentListBytes), &VolData.hExtentList, &VolData.pExtentList)) {
    REPORT_EF();
    return FALSE;
  }
  if (VolData.TotalClusters < kFat12ClusterLimit) {
    ShowMessage(GetString(MSG_TWELVE_BIT_FAT));
    return FALSE;
  }
  if (!CheckVolumeBeforeWrites()) return FALSE;
  if (!GetPagefileNames(VolData.cDrive[0], &hPageFileNames, &pPageFileNames)) {
    REPORT_EF();
    return FALSE;
  }
  return PreparePagingFiles();
}

BOOL InitializeDefrag() {
  if (!AllocateMemory(static_cast<DWORD>(VolData.BitmapSize / 8 + kVolumeBitmapHeader), &VolData.hVolumeBitmap,
                      nullptr)) {
    REPORT_EF();
    return FALSE;
  }
  if (!GetFatBootSector()) {
    REPORT_EF();
    return FALSE;
  }
  if (!GetVolumeBitmap()) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}
