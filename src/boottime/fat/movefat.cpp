// The move engine: FatMoveFile for a file, which it moves itself, and for a
// directory, which the tree mover takes over; the progress line and the
// move statistics.
#include <algorithm>
#include <cstdint>

#include "DasdRead.h"
#include "FatDirEntries.h"
#include "FatMessages.h"
#include "FatMove.h"
#include "FatMoveShared.h"
#include "FatRunOptions.h"
#include "StringTable.h"

namespace {

constexpr LONGLONG kTransferBytes = 65536;
constexpr size_t kProgressPaddedBelow = 75;
constexpr size_t kProgressPad = 51;
constexpr size_t kProgressColumns = 72;
constexpr size_t kProgressLineColumns = 75;
constexpr LPCWSTR kSpinner[] = {u" |", u" /", u" -", u" \\"};

LONG lSpinnerTurn = 0;

void ShowMoveLine(const WCHAR* Name, const EXTENT_LIST* pDestination) {
  LPCWSTR pAction = GetString(VolData.bFragmented ? MSG_MOVE_ZUDOZEZENTING : MSG_MOVE_MOVING);
  LPCWSTR pCompressed = GetString(VolData.bCompressed ? MSG_MOVE_COMPRESSED : MSG_MOVE_NOT_COMPRESSED);
  LPCWSTR pKind = GetString(VolData.bDirectory ? MSG_MOVE_FOLDER : MSG_MOVE_DATA);
  LPCWSTR pTail = nullptr;
  if (bVerbose) {
    swprintf(cOutline, GetString(MSG_MOVE_LINE_VERBOSE), cProgress, pAction, pCompressed, pKind, Name,
             static_cast<ULONG>(pDestination[0].StartingLcn), static_cast<LONG>(VolData.NumberOfClusters));
    const bool bTowardFront =
        VolData.NumberOfExtents > 0 && VolData.pExtentList[0].StartingLcn > pDestination[0].StartingLcn;
    pTail = bTowardFront ? u" <<" : u" >>";
  } else {
    swprintf(cOutline, GetString(MSG_MOVE_LINE), cProgress, pAction, pCompressed, pKind);
    pTail = kSpinner[lSpinnerTurn++ % 4];
  }
  if (wcslen(cOutline) < kProgressPaddedBelow) wcsncat(cOutline, cPad, kProgressPad);
  cOutline[kProgressColumns] = 0;
  wcscat(cOutline, pTail);
  cOutline[kProgressLineColumns] = 0;
  ShowMessage(cOutline);
}

// The current extent list, shortened to the clusters that move, as the
// list of old extents the move frees at its end. A file must hold them all;
// a directory's count is its whole tree's, which its own chain falls short of.
BOOL SaveSourceList(LONGLONG ClusterCount) {
  if (!GrowMoveList(&SavedSourceList, VolData.NumberOfExtents)) return FALSE;
  std::copy_n(VolData.pExtentList, VolData.NumberOfExtents, SavedSourceList.pList);
  SavedSourceList.llCount = ShortenExtents(SavedSourceList.pList, VolData.NumberOfExtents, ClusterCount);
  if (SavedSourceList.llCount > 0) return TRUE;
  if (VolData.bDirectory) {
    SavedSourceList.llCount = VolData.NumberOfExtents;
    return TRUE;
  }
  REPORT_EF();
  return FALSE;
}

// Copies ClusterCount clusters from the saved source list to the
// destination in chunks of at most 64 KiB. The chunk is read to a sector
// boundary inside the buffer, so that every cluster of it lies on one too:
// each destination piece is then written from where it lies, and the
// transfers never shift the data still to be written.
BOOL CopyClusters(LONGLONG ClusterCount, LONGLONG DestinationCount, const EXTENT_LIST* pDestination) {
  const LONGLONG llChunkBytes = std::min(ClusterCount * VolData.BytesPerCluster, kTransferBytes);
  const LONGLONG llChunkClusters = std::max<LONGLONG>(llChunkBytes / VolData.BytesPerCluster, 1);
  HANDLE hBuffer = nullptr;
  BYTE* pBuffer = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(llChunkClusters * VolData.BytesPerCluster + VolData.BytesPerSector), &hBuffer,
                      &pBuffer)) {
    REPORT_EF();
    if (hBuffer != nullptr) GlobalFree(hBuffer);
    return FALSE;
  }
  GlobalUnlock(hBuffer);
  LockedBlock buffer(hBuffer);
  if (buffer.Data() == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  const auto sector = static_cast<std::uintptr_t>(VolData.BytesPerSector);
  const std::uintptr_t past = reinterpret_cast<std::uintptr_t>(buffer.Data()) % sector;
  BYTE* pChunk = past == 0 ? buffer.Data() : buffer.Data() + (sector - past);

  const EXTENT_LIST* pSource = SavedSourceList.pList;
  LONGLONG llSource = 0, llSourceAt = 0, llTarget = 0, llTargetAt = 0;
  for (LONGLONG llLeft = ClusterCount; llLeft > 0;) {
    if (llSource >= SavedSourceList.llCount) {
      REPORT_EF();
      return FALSE;
    }
    const LONGLONG n = std::min(pSource[llSource].ClusterCount - llSourceAt, llChunkClusters);
    if (!DasdReadClusters(VolData.hVolume, pSource[llSource].StartingLcn + llSourceAt, n, pChunk,
                          VolData.BytesPerSector, VolData.BytesPerCluster)) {
      REPORT_EF();
      return FALSE;
    }
    llSourceAt += n;
    if (llSourceAt == pSource[llSource].ClusterCount) {
      ++llSource;
      llSourceAt = 0;
    }
    for (LONGLONG llDone = 0; llDone < n;) {
      if (llTarget >= DestinationCount) {
        REPORT_EF();
        return FALSE;
      }
      const LONGLONG m = std::min(pDestination[llTarget].ClusterCount - llTargetAt, n - llDone);
      if (!DasdWriteClusters(VolData.hVolume, pDestination[llTarget].StartingLcn + llTargetAt, m,
                             pChunk + llDone * VolData.BytesPerCluster, VolData.BytesPerSector,
                             VolData.BytesPerCluster)) {
        REPORT_EF();
        return FALSE;
      }
      llDone += m;
      llTargetAt += m;
      if (llTargetAt == pDestination[llTarget].ClusterCount) {
        ++llTarget;
        llTargetAt = 0;
      }
    }
    llLeft -= n;
  }
  return TRUE;
}

// A file's move: new chain, data, entry, old chain freed. The flushes keep
// that order on a disk that caches writes: the entry reaches the disk only
// after the new chain and its data, the old chain is freed only after it.
BOOL MoveFileClusters(const WCHAR* Name, LONGLONG ClusterCount, LONGLONG ParentChain, ULONG DestinationCount,
                      EXTENT_LIST* pDestination) {
  HANDLE hParent = nullptr;
  if (!LoadChainEx(ParentChain, &hParent, nullptr)) {
    REPORT_EF();
    return FALSE;
  }
  LockedBlock parent(hParent);
  LONGLONG llEntry = 0;
  if (!LocateDirEntry(hParent, Name, FALSE, &llEntry) || parent.Data() == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  const LONGLONG llTargets = ShortenExtents(pDestination, DestinationCount, ClusterCount);
  if (llTargets == 0) {
    REPORT_EF();
    return FALSE;
  }
  if (!AllocateFatClusters(llTargets, pDestination, kNoChain)) {
    REPORT_EF();
    return FALSE;
  }
  if (!CopyClusters(ClusterCount, llTargets, pDestination) || !FlushFileBuffers(VolData.hVolume)) {
    REPORT_EF();
    return FALSE;
  }
  SetEntryChain(parent.Data() + llEntry, pDestination[0].StartingLcn);
  // When the directory did not reach the disk whole, it may still name the
  // old chain: the old chain then stays allocated.
  if (!StoreChain(ParentChain, hParent) || !FlushFileBuffers(VolData.hVolume)) {
    REPORT_EF();
    return FALSE;
  }
  if (!DeallocateFatClusters(SavedSourceList.llCount, SavedSourceList.pList)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

// A tree move, refused before anything is written when the destination is
// too small for the tree or not free.
BOOL MoveDirectoryTree(const WCHAR* Name, LONGLONG ClusterCount, LONGLONG ParentChain, ULONG DestinationCount,
                       const EXTENT_LIST* pDestination) {
  const ULONG ulTree = GetFatDirSizeWithChildren(Name, ParentChain);
  if (ulTree == 0 || ClusterCount < ulTree) {
    REPORT_EF();
    return FALSE;
  }
  if (!GrowMoveList(&WorkingDestinationList, DestinationCount)) return FALSE;
  std::copy_n(pDestination, DestinationCount, WorkingDestinationList.pList);
  const LONGLONG llTargets = ShortenExtents(WorkingDestinationList.pList, DestinationCount, ulTree);
  if (llTargets == 0 || !FatClustersFree(llTargets, WorkingDestinationList.pList)) {
    REPORT_EF();
    return FALSE;
  }
  if (!MoveSubDirTree(Name, ParentChain, DestinationCount, pDestination)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

void CountMove() {
  LONG lCategory = VolData.bExtremelyHugeFile ? 32 : VolData.bHugeFile ? 16 : VolData.bLargeFile ? 8 : 0;
  if (VolData.bFragmented) lCategory += 4;
  if (VolData.bCompressed) lCategory += 2;
  if (!VolData.bDirectory) lCategory += 1;
  ++glFileStats[lCategory];
}

}  // namespace

BOOL FatMoveFile(const WCHAR* Name, LONGLONG ClusterCount, LONGLONG ParentChain, ULONG DestinationCount,
                 EXTENT_LIST* pDestination) {
  if (ClusterCount <= 0 || DestinationCount == 0 || pDestination == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  ShowMoveLine(Name, pDestination);
  if (!SaveSourceList(ClusterCount)) return FALSE;
  const BOOL bMoved = VolData.bDirectory
                          ? MoveDirectoryTree(Name, ClusterCount, ParentChain, DestinationCount, pDestination)
                          : MoveFileClusters(Name, ClusterCount, ParentChain, DestinationCount, pDestination);
  if (!bMoved) return FALSE;
  CountMove();
  return TRUE;
}
