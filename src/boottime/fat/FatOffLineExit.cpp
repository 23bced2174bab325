// The exit routine: every block released once, the volume flushed and
// closed, the log closed, the walk's copies released.
#include "FastFat2.h"
#include "FatMove.h"
#include "FatSubs.h"
#include "offfat.h"

namespace {

template <typename T>
void Release(HANDLE& hBlock, T*& pBlock) {
  if (hBlock != nullptr) GlobalFree(hBlock);
  hBlock = nullptr;
  pBlock = nullptr;
}

void Release(HANDLE& hBlock) {
  if (hBlock != nullptr) GlobalFree(hBlock);
  hBlock = nullptr;
}

}  // namespace

BOOL OffLineExit() {
  Release(VolData.hExtentList, VolData.pExtentList);
  FatSubs::CloseFatFile();
  if (VolData.hVolume != INVALID_HANDLE_VALUE && VolData.hVolume != nullptr) {
    FlushFileBuffers(VolData.hVolume);
    CloseHandle(VolData.hVolume);
    VolData.hVolume = INVALID_HANDLE_VALUE;
  }
  Release(VolData.hVolumeBitmap);
  Release(hPageFileNames, pPageFileNames);
  if (bLogFile && hLogFile != nullptr) {
    CloseLogFile(hLogFile);
    hLogFile = nullptr;
    bLogFile = FALSE;
  }
  ReleaseFatWalk();
  ReleaseMoveLists();
  return TRUE;
}
