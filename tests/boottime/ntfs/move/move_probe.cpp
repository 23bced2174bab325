// A native program that makes one move of the engine on drive C:, so that
// the machine's fault plan can stop it at any volume write:
//
//   move_probe RECORD file|attributes|extent [ENTRY] [--summary]
//
// The destination is the last free area of the in-memory bitmap that holds
// what moves. Reports are shown on the screen. With --summary the move
// carries the progress prefix of a stage's first file and the run's move
// summary follows it. Exit status: 0 moved, 1 not moved, 2 wrong command line.
#include <cstring>

#include "ProgressDisplay.h"
#include "RunOptions.h"
#include "moventfs.h"
#include "offntfs.h"

namespace program {
namespace {

bool ParseNumber(const char* text, LONGLONG* pValue) {
  LONGLONG value = 0;
  if (*text == 0) return false;
  for (; *text != 0; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + (*text - '0');
  }
  *pValue = value;
  return true;
}

LONGLONG LastFreeArea(LONGLONG n) {
  const BYTE* pBits = static_cast<const VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap))->Buffer;
  LONGLONG run = 0;
  LONGLONG found = -1;
  for (LONGLONG lcn = VolData.TotalClusters - 1; lcn >= 0 && found < 0; --lcn) {
    run = (pBits[lcn >> 3] >> (lcn & 7)) & 1 ? 0 : run + 1;
    if (run == n) found = lcn;
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return found;
}

BOOL MoveCurrentFile(const char* kind, LONGLONG entry) {
  if (std::strcmp(kind, "file") == 0) {
    const LONGLONG destination = LastFreeArea(VolData.NumberOfClusters);
    return destination >= 0 && NTFSMoveFile(destination);
  }
  if (std::strcmp(kind, "attributes") == 0) {
    const LONGLONG destination = LastFreeArea(VolData.NumberAttribClusters);
    return destination >= 0 && NTFSMoveAttrib(destination);
  }
  if (entry >= VolData.NumberOfExtents) return FALSE;
  const LONGLONG destination = LastFreeArea(VolData.pExtentList[entry].ClusterCount);
  return destination >= 0 && NTFSMoveExtent(destination, entry);
}

}  // namespace

int main(int argc, char* argv[], char*[]) {
  LONGLONG record = 0;
  LONGLONG entry = 0;
  const bool bSummary = argc >= 2 && std::strcmp(argv[argc - 1], "--summary") == 0;
  if (bSummary) --argc;
  const bool known = argc >= 3 && (std::strcmp(argv[2], "file") == 0 || std::strcmp(argv[2], "attributes") == 0 ||
                                   (std::strcmp(argv[2], "extent") == 0 && argc == 4 && ParseNumber(argv[3], &entry)));
  if (!known || !ParseNumber(argv[1], &record)) {
    BRprintf(u"usage: move_probe RECORD file|attributes|extent [ENTRY] [--summary]\n");
    return 2;
  }
  bAcceptNtfs3 = TRUE;
  bScreenLog = TRUE;  // reports on the screen: there is no log file
  BOOL moved = Initialize(u"C:") && InitializeDefrag();
  if (moved) {
    VolData.FileRecordNumber = record;
    if (bSummary) {
      STAGE_PROGRESS stage;
      InitializeStageProgress(&stage, 1);
      SetStageProgressPrefix(&stage);
    }
    moved = ManualGetExtentList(0) && MoveCurrentFile(argv[2], entry);
  }
  if (bSummary) ShowMoveSummary();
  OffLineExit();
  BRprintf(moved ? u"\nmoved\n" : u"\nnot moved\n");
  return moved ? 0 : 1;
}

}  // namespace program
