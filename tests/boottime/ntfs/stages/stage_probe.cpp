// A native program that runs one MFT, metadata or paging-file placement
// stage on drive C:, set up as the stage driver sets it up, so that tests
// see its screen and the machine's fault plan can stop it at any write:
//
//   stage_probe mft [--log N]
//   stage_probe metadata ZONE2START [nofiles|noattrs] [--log N]
//   stage_probe place FRN [ZONE] [--log N]
//
// mft and metadata run with the MFT zone honoured as forbidden zone 0;
// metadata first fills the $Extend cache as the gathering pass does and
// makes ZONE2START to the volume's end the honoured attribute target area.
// place takes the volume's paging file and its maximum size from the
// registry as the preparation for placement does, but leaves the file as it
// is. The option the stage leaves is shown at the end. Exit status: 0 the stage returned
// TRUE, 1 FALSE, 2 wrong command line.
#include <cstring>

#include "FreeSpac.h"
#include "MftDefrag.h"
#include "PagingFilePlacement.h"
#include "PagingFileRegistry.h"
#include "RunOptions.h"
#include "offnsubs.h"
#include "offntfs.h"

namespace program {
namespace {

constexpr LONGLONG kExtendRecord = 11;
constexpr LONGLONG kFirstUserRecord = 16;
constexpr LONGLONG kRecordsSearchedForExtend = 64;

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

void HonourMftZone() {
  SetForbiddenZone(VolData.pForbiddenZone, VolData.MftZoneStart, VolData.MftZoneEnd - VolData.MftZoneStart + 1, 0, 1);
  VolData.NumForbiddenZones = 1;
}

// The files directly under $Extend into the cache, as the gathering pass enters them.
void FillExtendCache(const BYTE* pMftBitmap) {
  for (LONGLONG llRecord = kFirstUserRecord; llRecord < kRecordsSearchedForExtend; ++llRecord) {
    LONGLONG llRead = llRecord;
    if (!GetFrs(&llRead, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) return;
    if (llRead >= VolData.TotalFileRecords) return;
    llRecord = llRead;
    VolData.FileRecordNumber = llRecord;
    if (IsParentExtend(kExtendRecord)) AddFRNToExtendCache();
  }
}

struct Words {
  const char* stage = nullptr;
  LONGLONG number = -1;
  LONGLONG zone = -1;
  const char* restriction = nullptr;
  LONGLONG logLevel = -1;
};

bool ParseWords(int argc, char* argv[], Words* pWords) {
  if (argc >= 3 && std::strcmp(argv[argc - 2], "--log") == 0) {
    if (!ParseNumber(argv[argc - 1], &pWords->logLevel)) return false;
    argc -= 2;
  }
  if (argc < 2) return false;
  pWords->stage = argv[1];
  if (std::strcmp(pWords->stage, "mft") == 0) return argc == 2;
  if (argc < 3 || !ParseNumber(argv[2], &pWords->number)) return false;
  if (std::strcmp(pWords->stage, "metadata") == 0) {
    if (argc == 3) return true;
    pWords->restriction = argv[3];
    return argc == 4 && (std::strcmp(argv[3], "nofiles") == 0 || std::strcmp(argv[3], "noattrs") == 0);
  }
  if (std::strcmp(pWords->stage, "place") != 0) return false;
  return argc == 3 || (argc == 4 && ParseNumber(argv[3], &pWords->zone));
}

BOOL RunStage(const Words& words, const BYTE* pMftBitmap) {
  if (std::strcmp(words.stage, "mft") == 0) {
    lMFTOpt = 1;
    const BOOL bDone = PartialDefragMFT(3, pMftBitmap, VolData.MftStartLcn, VolData.MftNumberOfClusters, &lMFTOpt);
    swprintf(cOutline, u"lMFTOpt=%ld\n", lMFTOpt);
    BRprintf(cOutline);
    return bDone;
  }
  if (std::strcmp(words.stage, "metadata") == 0) {
    FillExtendCache(pMftBitmap);
    SetForbiddenZone(VolData.pForbiddenZone, words.number, VolData.TotalClusters - words.number, 2, 1);
    VolData.NumForbiddenZones = 3;
    const BOOL bDone = ZudozeZetaData(4, pMftBitmap);
    swprintf(cOutline, u"zone 2 honoured=%ld\n", VolData.pForbiddenZone[2].OriginalLcn);
    BRprintf(cOutline);
    return bDone;
  }
  // The preparation's findings, without the file it writes to claim room.
  if (*pPageFileNames != 0) {
    swprintf(cPageFile, u"%c:\\%s", VolData.cDrive[0], pPageFileNames);
    GetPageFileBounds(cPageFile, &llPageFileMin, &llPageFileMax);
  }
  lPageOpt = 3;
  llPageFileZone = words.zone;
  VolData.PageFileTargetStartLcn = -1;  // as the stage driver starts
  VolData.PageFileTargetEndLcn = -1;
  const BOOL bDone = PlaceVerifyPagingFile(5, words.number, &llPageFileZone, pMftBitmap, VolData.MftStartLcn,
                                           VolData.MftNumberOfClusters, &lPageOpt);
  swprintf(cOutline, u"lPageOpt=%ld, zone=%ld, target=%ld-%ld\n", lPageOpt, llPageFileZone,
           VolData.PageFileTargetStartLcn, VolData.PageFileTargetEndLcn);
  BRprintf(cOutline);
  return bDone;
}

}  // namespace

int main(int argc, char* argv[], char*[]) {
  Words words;
  if (!ParseWords(argc, argv, &words)) {
    BRprintf(u"usage: stage_probe mft | metadata ZONE2START [nofiles|noattrs] | place FRN [ZONE] [--log N]\n");
    return 2;
  }
  bAcceptNtfs3 = TRUE;
  bScreenLog = TRUE;  // reports on the screen: there is no log file
  if (words.logLevel >= 0) lLogLevel = static_cast<LONG>(words.logLevel);
  bMoveFiles = words.restriction == nullptr || std::strcmp(words.restriction, "nofiles") != 0;
  bMoveAttrs = words.restriction == nullptr || std::strcmp(words.restriction, "noattrs") != 0;
  BOOL bDone = Initialize(u"C:") && InitializeDefrag();
  if (bDone) {
    HonourMftZone();
    const BYTE* pMftBitmap = static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap));
    bDone = RunStage(words, pMftBitmap);
    GlobalUnlock(VolData.hMftBitmap);
  }
  OffLineExit();
  return bDone ? 0 : 1;
}

}  // namespace program
