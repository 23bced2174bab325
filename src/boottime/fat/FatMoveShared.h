// What the file mover and the tree mover share. The lists kept from one
// move to the next, reallocated only when a move needs more records than any
// before: the saved source list (the old extents a move frees at its end)
// and the working destination list (a directory's new place in a tree move).
// And a loaded block held locked for as long as a move works on it.
#pragma once

#include "ProgramGlobals.h"

struct FAT_MOVE_LIST {
  HANDLE hList;
  EXTENT_LIST* pList;
  LONGLONG llCount;     // records in use
  LONGLONG llCapacity;  // records the block holds
};

extern FAT_MOVE_LIST SavedSourceList;
extern FAT_MOVE_LIST WorkingDestinationList;

// Grows the list to exactly llRecords records when it holds fewer, keeping
// its records; never shrinks it. FALSE after an error report.
BOOL GrowMoveList(FAT_MOVE_LIST* pList, LONGLONG llRecords);
// Shortens the records so that they hold exactly llClusters clusters: the
// record where the running total reaches it is cut, those after it dropped.
// The count of records kept; 0 when the records hold fewer clusters.
LONGLONG ShortenExtents(EXTENT_LIST* pExtents, LONGLONG llRecords, LONGLONG llClusters);
// Whether Name is "." (the directory given as the parent itself).
bool IsDotName(const WCHAR* Name);

// A block that LoadChainEx gave, locked while this lives and freed at its end.
class LockedBlock {
 public:
  explicit LockedBlock(HANDLE hBlock) : hBlock_(hBlock), pBlock_(static_cast<BYTE*>(GlobalLock(hBlock))) {}
  ~LockedBlock() {
    if (pBlock_ != nullptr) GlobalUnlock(hBlock_);
    GlobalFree(hBlock_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  HANDLE Handle() const { return hBlock_; }
  BYTE* Data() const { return pBlock_; }

 private:
  HANDLE hBlock_;
  BYTE* pBlock_;
};
