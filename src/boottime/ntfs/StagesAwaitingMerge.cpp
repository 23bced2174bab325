// Stand-ins for the MFT, metadata and paging-file placement stages until
// their own implementation joins this program: each shows its header and
// reports that it has nothing to do, so the driver drops the work it asked for.
#include "MftDefrag.h"
#include "PagingFilePlacement.h"
#include "StringTable.h"

namespace {

constexpr ULONG kMsgMftHeader = 33;
constexpr ULONG kMsgMetadataHeader = 34;
constexpr ULONG kMsgPlacementHeader = 32;
constexpr ULONG kMsgMftAlreadyDone = 70;
constexpr ULONG kMsgPlacementNotComputed = 67;

void ShowHeader(ULONG ulHeader, LONG lStageNumber) {
  swprintf(cOutline, GetString(ulHeader), lStageNumber);
  ShowMessage(cOutline);
}

}  // namespace

BOOL PartialDefragMFT(LONG lStageNumber, const BYTE*, LONGLONG, LONGLONG, LONG* plMFTOpt) {
  ShowHeader(kMsgMftHeader, lStageNumber);
  ShowMessage(GetString(kMsgMftAlreadyDone));
  *plMFTOpt = 0;
  return TRUE;
}

BOOL ZudozeZetaData(LONG lStageNumber, const BYTE*) {
  ShowHeader(kMsgMetadataHeader, lStageNumber);
  return TRUE;
}

LONGLONG GetMetadataClusterCount(const BYTE*) { return 0; }

BOOL PlaceVerifyPagingFile(LONG lStageNumber, LONGLONG, LONGLONG*, const BYTE*, LONGLONG, LONGLONG, LONG* plPageOpt) {
  ShowHeader(kMsgPlacementHeader, lStageNumber);
  ShowMessage(GetString(kMsgPlacementNotComputed));
  *plPageOpt = 0;
  return TRUE;
}
