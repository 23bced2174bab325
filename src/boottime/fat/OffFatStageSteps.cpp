// The steps every stage of the FAT program is made of: abort checks,
// titles and closing lines, the progress prefix, free-space searches in the
// bitmap rebuilt from the FAT, and the move of the entry the walk delivered.
#include "FatMessages.h"
#include "FatMove.h"
#include "FatRunOptions.h"
#include "FreeSpac.h"
#include "Keyboard.h"
#include "OffFatStages.h"
#include "StringTable.h"

namespace {

// Closing lines are padded with cPad and then cut to this many characters before the two line ends
// are added.
constexpr size_t kClosingLineColumns = 75;
// The progress percentage is recomputed once per twentieth of the total. For example, a total of
// 1000 gives a step of 50.
constexpr LONG kProgressSteps = 20;
// At level 4 the candidate line and its first extent are traced, at level 5 up to kSomeExtents
// extents, and at level 6 every extent.
constexpr LONG kCandidateTraceLevel = 4;
constexpr LONG kSomeExtentsTraceLevel = 5;
constexpr LONG kAllExtentsTraceLevel = 6;
constexpr LONGLONG kSomeExtents = 25;

// The bitmap's words, locked; null (reported) when the block cannot be locked.
ULONG* LockBitmap() {
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  if (pBitmap == nullptr) {
    REPORT_EF();
    return nullptr;
  }
  return reinterpret_cast<ULONG*>(pBitmap->Buffer);
}

// The clusters a move has just taken, for a pass that does not rebuild the
// bitmap between its moves: its next search must not offer them again.
void MarkInUse(LONGLONG llLcn, LONGLONG llClusters) {
  ULONG* pWords = LockBitmap();
  if (pWords == nullptr) return;
  // Each ULONG holds 32 clusters, so cluster l is bit l%32 of word l/32; cluster 70, for example,
  // is bit 6 of word 2. The loop also stops at TotalClusters, so a run reaching past the volume's
  // end writes nothing beyond the bitmap.
  for (LONGLONG l = llLcn; l < llLcn + llClusters && l < VolData.TotalClusters; ++l) pWords[l / 32] |= 1u << (l % 32);
  GlobalUnlock(VolData.hVolumeBitmap);
}

}  // namespace

LONG lStage = 0;

BOOL OperatorCancelled() {
  // Without a keyboard CheckForAbort is never consulted, so the run cannot be cancelled.
  if (!bKybd || !CheckForAbort(TRUE)) return FALSE;
  ShowMessage(GetString(MSG_CANCELLED_BY_OPERATOR));
  return TRUE;
}

void ShowStageTitle(ULONG id) {
  ++lStage;
  // In non-verbose mode the generic stage text is shown, still numbered with lStage.
  swprintf(cOutline, GetString(bVerbose ? id : MSG_STAGE_UNNAMED), lStage);
  ShowMessage(cOutline);
}

void ShowClosingLine(LPCWSTR pLine) {
  // The copy is skipped when the caller has already formatted into cOutline, as ShowMovedCount
  // does, because wcscpy onto itself would overlap.
  if (pLine != cOutline) wcscpy(cOutline, pLine);
  wcscat(cOutline, cPad);
  cOutline[kClosingLineColumns] = 0;
  wcscat(cOutline, u"\n\n");
  ShowMessage(cOutline);
}

void ShowMovedCount(ULONG id, LONGLONG llMoved) {
  swprintf(cOutline, GetString(id), llMoved);
  ShowClosingLine(cOutline);
}

void ShowLocatedFiles(LONGLONG llFiles) {
  swprintf(cOutline, GetString(MSG_LOCATED_FILES), llFiles);
  ShowMessage(cOutline);
}

// The total is held at 1 or more so the percentage never divides by zero. The step is held at 1 or
// more so the while loop in Add always advances.
StageProgress::StageProgress(LONGLONG llTotal)
    : llTotal_(llTotal < 1 ? 1 : llTotal),
      llNextShown_(0),
      llStep_(llTotal_ / kProgressSteps < 1 ? 1 : llTotal_ / kProgressSteps) {
  swprintf(cProgress, u"\r[%2d%%] ", 0);
}

void StageProgress::Add(LONGLONG llItems) {
  llDone_ += llItems;
  // Between thresholds only the count grows and cProgress keeps its old text.
  if (llDone_ < llNextShown_) return;
  while (llNextShown_ <= llDone_) llNextShown_ += llStep_;
  // The +1 rounds up: 10 done of 1000 shows 2%. The clamp below keeps the prefix between 0 and 99.
  LONGLONG llPercent = llDone_ * 100 / llTotal_ + 1;
  if (llPercent > 99) llPercent = 99;
  if (llPercent < 0) llPercent = 0;
  swprintf(cProgress, u"\r[%2d%%] ", static_cast<LONG>(llPercent));
}

BOOL SearchFreeSpace(LONGLONG llFrom, LONGLONG llTo) {
  // The results are zeroed first, so an empty or clipped-away range returns TRUE with FoundLen 0,
  // meaning no space.
  VolData.FoundLcn = 0;
  VolData.FoundLen = 0;
  if (llFrom < 0) llFrom = 0;
  if (llTo > VolData.TotalClusters) llTo = VolData.TotalClusters;
  if (llFrom >= llTo) return TRUE;
  // FindFreeSpace is handed its bounds through DestStartLcn and DestEndLcn.
  VolData.DestStartLcn = llFrom;
  VolData.DestEndLcn = llTo;
  if (!FindFreeSpace(FIND_FIRST_FIT)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL ScanFreeRuns(LONGLONG llFrom, LONGLONG llClusters, LONGLONG* pLcn) {
  *pLcn = 0;
  if (llFrom >= VolData.TotalClusters) return TRUE;
  ULONG* pWords = LockBitmap();
  if (pWords == nullptr) return FALSE;
  LONGLONG llAt = llFrom;
  LONGLONG llRun = 0;
  LONGLONG llCount = 0;
  // Each call resumes from llAt. The loop ends at the first run of at least llClusters, or when a
  // call yields a count of 0, which leaves *pLcn at 0.
  do {
    FindFreeExtent(pWords, VolData.TotalClusters, &llAt, &llRun, &llCount);
  } while (llCount != 0 && llCount < llClusters);
  if (llCount != 0) *pLcn = llRun;
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}

BOOL IsClusterInUse(LONGLONG llLcn) {
  ULONG* pWords = LockBitmap();
  // When the bitmap cannot be locked, the cluster is reported as in use, so a caller will not pick
  // it.
  if (pWords == nullptr) return TRUE;
  const BOOL bInUse = (pWords[llLcn / 32] & (1u << (llLcn % 32))) != 0;
  GlobalUnlock(VolData.hVolumeBitmap);
  return bInUse;
}

BOOL RebuildBitmap() {
  if (ManualGetVolumeBitmap()) return TRUE;
  REPORT_EF();
  return FALSE;
}

void ListCandidate() {
  if (lLogLevel < kCandidateTraceLevel) return;
  swprintf(cOutline, u"Name=%s, Size = %ld Clusters, #Extents=%ld, #Fragments=%ld\n", VolData.cFileName,
           VolData.NumberOfClusters, VolData.NumberOfExtents, VolData.NumberOfFragments);
  ShowDiag(cOutline);
  // Below level 5 only the first extent is listed.
  LONGLONG llShown = 1;
  if (lLogLevel >= kAllExtentsTraceLevel) {
    llShown = VolData.NumberOfExtents;
  } else if (lLogLevel >= kSomeExtentsTraceLevel) {
    llShown = kSomeExtents;
  }
  // Also bounded by NumberOfExtents, so level 5 lists fewer than 25 extents for an entry that has
  // fewer.
  for (LONGLONG i = 0; i < llShown && i < VolData.NumberOfExtents; ++i) {
    const EXTENT_LIST& extent = VolData.pExtentList[i];
    swprintf(cOutline, u"...Exnt#=%06ld, Lcns=0x%08lx-0x%08lx\n", i, extent.StartingLcn,
             extent.StartingLcn + extent.ClusterCount - 1);
    ShowDiag(cOutline);
  }
}

BOOL CurrentEntryName(WCHAR (&cName)[kFileNameText]) {
  const WCHAR* pSlash = wcsrchr(VolData.cFileName, u'\\');
  if (pSlash == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  wcscpy(cName, pSlash + 1);
  return TRUE;
}

BOOL MoveCurrentEntry(LONGLONG llLcn, LONGLONG llClusters, BOOL bRebuild, LONGLONG* pMoved) {
  // With moves off, the call returns TRUE without moving or counting, so the stage runs through
  // its entries unchanged.
  if (!bMoveFiles) return TRUE;
  if (lLogLevel >= kCandidateTraceLevel) {
    swprintf(cOutline, u"Found space at Lcn=0x%08lx for %ld Clusters\n", llLcn, llClusters);
    ShowDiag(cOutline);
  }
  static WCHAR cName[kFileNameText];
  if (!CurrentEntryName(cName)) return FALSE;
  EXTENT_LIST destination{};
  destination.StartingLcn = llLcn;
  destination.ClusterCount = llClusters;
  // A failed move still returns TRUE: the entry stays where it was, is not counted, and the stage
  // goes on.
  if (!FatMoveFile(cName, llClusters, llParentChain, 1, &destination)) return TRUE;
  ++*pMoved;
  // Rebuilding re-reads the bitmap from the FAT. Otherwise only the destination's bits are set, so
  // the next search does not offer them again.
  if (bRebuild) return RebuildBitmap();
  MarkInUse(llLcn, llClusters);
  return TRUE;
}
