// The exit routine: every block released once, the volume flushed and
// closed, the log closed.
#include "DamagedRecords.h"
#include "offnsubs.h"
#include "offntfs.h"

namespace {

// Clears the handle and the pointer after freeing, so a later call on the same pair frees nothing.
template <typename T>
void Release(HANDLE& hBlock, T*& pBlock) {
  if (hBlock != nullptr) GlobalFree(hBlock);
  hBlock = nullptr;
  pBlock = nullptr;
}

// For blocks whose pointer is not kept in a variable of its own, such as the MFT and volume
// bitmaps, which are locked where they are used.
void Release(HANDLE& hBlock) {
  if (hBlock != nullptr) GlobalFree(hBlock);
  hBlock = nullptr;
}

}  // namespace

BOOL OffLineExit() {
  Release(hMoveBuffer, pMoveBuffer);
  Release(hFrsBuffer, pFrsBuffer);
  Release(hExcludedFrns, pExcludedFrns);
  TRACE_CALL(7, u"OffLineExit", u"Unlock");
  // Flushed before closing so that writes still buffered reach the volume; the handle is then
  // reset to the value GetNtfsVolumeStats starts from.
  if (VolData.hVolume != INVALID_HANDLE_VALUE && VolData.hVolume != nullptr) {
    FlushFileBuffers(VolData.hVolume);
    CloseHandle(VolData.hVolume);
    VolData.hVolume = INVALID_HANDLE_VALUE;
  }
  Release(VolData.hMftExtentList, VolData.pMftExtentList);
  Release(VolData.hMftBuffer, VolData.pMftBuffer);
  Release(VolData.hMftBitmap);
  Release(VolData.hExtentList, VolData.pExtentList);
  Release(VolData.hAttribExtentList, VolData.pAttribExtentList);
  Release(VolData.hForbiddenZone, VolData.pForbiddenZone);
  // The cache's contents are released before its block is freed.
  if (VolData.hPathCache != nullptr) ReleasePathCache();
  Release(VolData.hPathCache, VolData.pPathCache);
  Release(VolData.hExtendFRNs, VolData.pExtendFRNs);
  Release(VolData.hModBitMapClusters, VolData.pModBitMapClusters);
  Release(VolData.hVolumeBitmap);
  ReleaseDamagedRecords();
  Release(VolData.hFileRecord, VolData.pFileRecord);
  Release(hPageFileNames, pPageFileNames);
  Release(hVolumeBitMapExtent, pVolumeBitMapExtent);
  Release(hLast50, plLast50);
  if (bLogFile && hLogFile != nullptr) {
    CloseLogFile(hLogFile);
    hLogFile = nullptr;
    bLogFile = FALSE;
  }
  return TRUE;
}
