// Directory trees measured and moved: a directory with every directory
// below it, laid out in pre-order in one destination. Only the directories'
// own clusters move; the files in them keep theirs. Each directory's new
// copy reaches the disk before the copy of the directory above it, and the
// parent's entry that makes the new tree reachable is written last, so the
// old tree stays whole and reachable until the new one is complete.
#include <algorithm>

#include "DasdRead.h"
#include "FatDirEntries.h"
#include "FatMove.h"
#include "FatMoveShared.h"

namespace {

constexpr size_t kDotEntry = 0;
constexpr size_t kDotDotEntry = kDirEntryBytes;

// The byte offsets of a loaded directory's subdirectories, in directory
// order: the scan ends at the first end mark, at the latest in the zero
// sector that follows a directory's data.
template <typename Visit>
BOOL ForEachSubdirectory(const BYTE* pCopy, Visit visit) {
  for (size_t at = 0; pCopy[at] != kEndOfDirectory; at += kDirEntryBytes) {
    const BYTE* pEntry = pCopy + at;
    if (pEntry[0] == kDeletedEntry || pEntry[0] == '.' || !IsDirectoryEntry(pEntry)) continue;
    if (!visit(static_cast<LONGLONG>(at))) return FALSE;
  }
  return TRUE;
}

// A subdirectory's copy must start with its "." and ".." entries: they are
// rewritten in place when it moves.
bool HasDotEntries(const BYTE* pCopy, LONGLONG llClusters) {
  return llClusters > 0 && IsDotEntry(pCopy + kDotEntry) && pCopy[kDotEntry + 1] == ' ' &&
         IsDotEntry(pCopy + kDotDotEntry) && pCopy[kDotDotEntry + 1] == '.';
}

// A directory's chain loaded; FALSE after an error report.
BOOL LoadDirectory(LONGLONG Chain, HANDLE* phCopy, LONGLONG* pClusters) {
  if (!LoadChainEx(Chain, phCopy, pClusters)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

// Appends the chain's extents to the saved source list, walking it as the
// current file for a moment.
BOOL SaveOldExtents(LONGLONG Chain) {
  const LONGLONG llCurrent = VolData.StartingLcn;
  VolData.StartingLcn = Chain;
  BOOL bSaved =
      GetExtentListManuallyFat() && GrowMoveList(&SavedSourceList, SavedSourceList.llCount + VolData.NumberOfExtents);
  if (bSaved) {
    std::copy_n(VolData.pExtentList, VolData.NumberOfExtents, SavedSourceList.pList + SavedSourceList.llCount);
    SavedSourceList.llCount += VolData.NumberOfExtents;
  }
  VolData.StartingLcn = llCurrent;
  if (!GetExtentListManuallyFat()) bSaved = FALSE;
  if (!bSaved) REPORT_EF();
  return bSaved;
}

// The working list: llClusters clusters of the destination from position on.
LONGLONG PlaceInDestination(ULONG Position, LONGLONG llClusters, ULONG DestinationCount,
                            const EXTENT_LIST* pDestination) {
  LONGLONG llBefore = 0;
  for (ULONG i = 0; i < DestinationCount; ++i) {
    if (Position < llBefore + pDestination[i].ClusterCount) {
      const ULONG ulRecords = DestinationCount - i;
      std::copy_n(pDestination + i, ulRecords, WorkingDestinationList.pList);
      WorkingDestinationList.pList[0].StartingLcn += Position - llBefore;
      WorkingDestinationList.pList[0].ClusterCount -= Position - llBefore;
      return ShortenExtents(WorkingDestinationList.pList, ulRecords, llClusters);
    }
    llBefore += pDestination[i].ClusterCount;
  }
  return 0;
}

}  // namespace

ULONG GetFatDirSizeWithChildrenRecursion(const BYTE* pCopy, LONGLONG EntryOffset) {
  HANDLE hCopy = nullptr;
  LONGLONG llClusters = 0;
  if (!LoadDirectory(EntryChain(pCopy + EntryOffset), &hCopy, &llClusters)) return 0;
  LockedBlock copy(hCopy);
  if (copy.Data() == nullptr || !HasDotEntries(copy.Data(), llClusters)) {
    REPORT_EF();
    return 0;
  }
  auto ulTotal = static_cast<ULONG>(llClusters);
  const BOOL bMeasured = ForEachSubdirectory(copy.Data(), [&](LONGLONG at) {
    const ULONG ulBelow = GetFatDirSizeWithChildrenRecursion(copy.Data(), at);
    ulTotal += ulBelow;
    return ulBelow != 0;
  });
  if (!bMeasured) {
    REPORT_EF();
    return 0;
  }
  return ulTotal;
}

ULONG GetFatDirSizeWithChildren(const WCHAR* Name, LONGLONG ParentChain) {
  HANDLE hParent = nullptr;
  if (!LoadDirectory(ParentChain, &hParent, nullptr)) return 0;
  LockedBlock parent(hParent);
  if (parent.Data() == nullptr) {
    REPORT_EF();
    return 0;
  }
  if (IsDotName(Name)) {
    ULONG ulTotal = 0;
    const BOOL bMeasured = ForEachSubdirectory(parent.Data(), [&](LONGLONG at) {
      const ULONG ulBelow = GetFatDirSizeWithChildrenRecursion(parent.Data(), at);
      ulTotal += ulBelow;
      return ulBelow != 0;
    });
    if (!bMeasured) {
      REPORT_EF();
      return 0;
    }
    return ulTotal;
  }
  LONGLONG llEntry = 0;
  if (!LocateDirEntry(hParent, Name, TRUE, &llEntry)) {
    REPORT_EF();
    return 0;
  }
  const ULONG ulTree = GetFatDirSizeWithChildrenRecursion(parent.Data(), llEntry);
  if (ulTree == 0) REPORT_EF();
  return ulTree;
}

BOOL MoveSubDirTreeRecursion(LONGLONG EntryOffset, BYTE* pParentCopy, LONGLONG ParentNewChain, ULONG* pPosition,
                             ULONG DestinationCount, const EXTENT_LIST* pDestination) {
  if (!GrowMoveList(&WorkingDestinationList, DestinationCount)) return FALSE;
  BYTE* pEntry = pParentCopy + EntryOffset;
  const LONGLONG llOldChain = EntryChain(pEntry);
  HANDLE hCopy = nullptr;
  LONGLONG llClusters = 0;
  if (!LoadDirectory(llOldChain, &hCopy, &llClusters)) return FALSE;
  LockedBlock copy(hCopy);
  if (copy.Data() == nullptr || !HasDotEntries(copy.Data(), llClusters) || !SaveOldExtents(llOldChain)) {
    REPORT_EF();
    return FALSE;
  }
  const LONGLONG llTargets = PlaceInDestination(*pPosition, llClusters, DestinationCount, pDestination);
  if (llTargets == 0) {
    REPORT_EF();
    return FALSE;
  }
  *pPosition += static_cast<ULONG>(llClusters);
  if (!AllocateFatClusters(llTargets, WorkingDestinationList.pList, kNoChain)) {
    REPORT_EF();
    return FALSE;
  }
  const LONGLONG llNewChain = WorkingDestinationList.pList[0].StartingLcn;
  SetEntryChain(copy.Data() + kDotEntry, llNewChain);
  if (ParentNewChain != kNoChain) SetEntryChain(copy.Data() + kDotDotEntry, ParentNewChain);
  SetEntryChain(pEntry, llNewChain);
  const BOOL bBelow = ForEachSubdirectory(copy.Data(), [&](LONGLONG at) {
    return MoveSubDirTreeRecursion(at, copy.Data(), llNewChain, pPosition, DestinationCount, pDestination);
  });
  if (!bBelow || !StoreChain(llNewChain, hCopy)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL MoveSubDirTree(const WCHAR* Name, LONGLONG ParentChain, ULONG DestinationCount, const EXTENT_LIST* pDestination) {
  const bool bDot = IsDotName(Name);
  if (!GrowMoveList(&SavedSourceList, VolData.NumberOfExtents)) return FALSE;
  std::copy_n(VolData.pExtentList, VolData.NumberOfExtents, SavedSourceList.pList);
  SavedSourceList.llCount = bDot ? 0 : VolData.NumberOfExtents;
  if (!GrowMoveList(&WorkingDestinationList, DestinationCount)) return FALSE;
  HANDLE hParent = nullptr;
  if (!LoadDirectory(ParentChain, &hParent, nullptr)) return FALSE;
  LockedBlock parent(hParent);
  if (parent.Data() == nullptr) {
    REPORT_EF();
    return FALSE;
  }

  ULONG ulPosition = 0;
  if (bDot) {
    const BOOL bBelow = ForEachSubdirectory(parent.Data(), [&](LONGLONG at) {
      return MoveSubDirTreeRecursion(at, parent.Data(), kNoChain, &ulPosition, DestinationCount, pDestination);
    });
    // Each subdirectory's entry reaches the disk only after its whole new tree.
    if (!bBelow || !FlushFileBuffers(VolData.hVolume) || !StoreChain(ParentChain, hParent) ||
        !FlushFileBuffers(VolData.hVolume)) {
      REPORT_EF();
      return FALSE;
    }
  } else {
    LONGLONG llEntry = 0;
    if (!LocateDirEntry(hParent, Name, TRUE, &llEntry)) {
      REPORT_EF();
      return FALSE;
    }
    BYTE* pEntry = parent.Data() + llEntry;
    // The old extents freed at the end are the current file's: it must be this directory.
    if (EntryChain(pEntry) != VolData.StartingLcn) {
      REPORT_EF();
      return FALSE;
    }
    HANDLE hCopy = nullptr;
    LONGLONG llClusters = 0;
    if (!LoadDirectory(EntryChain(pEntry), &hCopy, &llClusters)) return FALSE;
    LockedBlock copy(hCopy);
    if (copy.Data() == nullptr || !HasDotEntries(copy.Data(), llClusters)) {
      REPORT_EF();
      return FALSE;
    }
    const LONGLONG llTargets = PlaceInDestination(0, llClusters, DestinationCount, pDestination);
    if (llTargets == 0 || !AllocateFatClusters(llTargets, WorkingDestinationList.pList, kNoChain)) {
      REPORT_EF();
      return FALSE;
    }
    ulPosition = static_cast<ULONG>(llClusters);
    const LONGLONG llNewChain = WorkingDestinationList.pList[0].StartingLcn;
    SetEntryChain(copy.Data() + kDotEntry, llNewChain);
    if (ParentChain != VolData.RootChainLcn) SetEntryChain(copy.Data() + kDotDotEntry, ParentChain);
    SetEntryChain(pEntry, llNewChain);
    const BOOL bBelow = ForEachSubdirectory(copy.Data(), [&](LONGLONG at) {
      return MoveSubDirTreeRecursion(at, copy.Data(), llNewChain, &ulPosition, DestinationCount, pDestination);
    });
    // The parent's entry reaches the disk only after the whole new tree.
    if (!bBelow || !StoreChain(llNewChain, hCopy) || !FlushFileBuffers(VolData.hVolume) ||
        !StoreChain(ParentChain, hParent) || !FlushFileBuffers(VolData.hVolume)) {
      REPORT_EF();
      return FALSE;
    }
  }
  if (!DeallocateFatClusters(SavedSourceList.llCount, SavedSourceList.pList)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}
