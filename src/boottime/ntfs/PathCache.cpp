// The path cache: names and parents of directories met while building
// paths, sorted by record number, the least recently used entry replaced
// when all slots are taken.
#include "offnsubs.h"

namespace {

// Marks a slot empty and unused, so ChooseSlot takes it before any filled slot. The string handle
// is dropped without GlobalFree, so a handle still in the slot is lost.
void EmptySlot(PATH_CACHE& slot) {
  slot.FileRecordNumber = kEmptyPathSlot;
  slot.ParentFRN = 0;
  slot.pPathString = nullptr;
  slot.hPathString = nullptr;
  slot.LastUsed = kNeverUsed;
}

// The first empty slot, or with none the least recently used one.
size_t ChooseSlot(const PATH_CACHE* pSlots) {
  // Ties keep the lowest index. LastUsed holds the file record number current at the slot's last
  // use, so with LastUsed {5, 3, 3} and no empty slot, index 1 is replaced.
  size_t chosen = 0;
  for (size_t i = 0; i < kPathCacheSlots; ++i) {
    if (pSlots[i].FileRecordNumber == kEmptyPathSlot) return i;
    if (pSlots[i].LastUsed < pSlots[chosen].LastUsed) chosen = i;
  }
  return chosen;
}

}  // namespace

// The counters reset even when there is no cache.
void InitializePathCache() {
  VolData.llNumPathAccesses = 0;
  VolData.llNumPathHits = 0;
  VolData.llNumPathReplacements = 0;
  // The block must hold every slot; without it the paths are built without a cache.
  if (VolData.hPathCache == nullptr || GlobalSize(VolData.hPathCache) < kPathCacheBlockBytes) {
    // A null pPathCache turns every later cache function here into a no-op: lookups miss and
    // inserts are dropped.
    VolData.pPathCache = nullptr;
    return;
  }
  for (size_t i = 0; i < kPathCacheSlots; ++i) EmptySlot(VolData.pPathCache[i]);
}

// Counts every access, even with no cache. On a hit it copies the name into pName, so pName needs
// room for the stored string.
BOOL PathDataInCache(LONGLONG llDirectory, WCHAR* pName, LONGLONG* pParentFrn) {
  ++VolData.llNumPathAccesses;
  PATH_CACHE* pSlots = VolData.pPathCache;
  if (pSlots == nullptr) return FALSE;
  // The scan stops at the first slot with a larger record number, which is correct only while
  // SortPathCache keeps the slots in ascending order.
  for (size_t i = 0; i < kPathCacheSlots && pSlots[i].FileRecordNumber <= llDirectory; ++i) {
    PATH_CACHE& slot = pSlots[i];
    if (slot.FileRecordNumber != llDirectory) continue;
    wcscpy(pName, slot.pPathString);
    *pParentFrn = slot.ParentFRN;
    slot.LastUsed = VolData.FileRecordNumber;
    ++VolData.llNumPathHits;
    return TRUE;
  }
  return FALSE;
}

void InsertDataIntoCache(LONGLONG llDirectory, LONGLONG llParentFrn, const WCHAR* pName) {
  PATH_CACHE* pSlots = VolData.pPathCache;
  if (pSlots == nullptr) return;
  PATH_CACHE& slot = pSlots[ChooseSlot(pSlots)];
  // Counts every insertion, including those into empty slots.
  ++VolData.llNumPathReplacements;
  slot.FileRecordNumber = llDirectory;
  slot.LastUsed = VolData.FileRecordNumber;
  slot.ParentFRN = llParentFrn;
  if (slot.hPathString != nullptr) GlobalFree(slot.hPathString);
  slot.hPathString = nullptr;
  slot.pPathString = nullptr;
  const size_t length = wcslen(pName);
  // Two bytes per UTF-16 character, plus the terminator and two spare bytes. A 10-character name
  // takes 24 bytes.
  if (!AllocateMemory(static_cast<DWORD>(2 * length + 4), &slot.hPathString, &slot.pPathString)) {
    // A failed allocation leaves the slot empty, so no entry without a name stays behind.
    EmptySlot(slot);
  } else {
    wcscpy(slot.pPathString, pName);
  }
  // Re-sorts after every insert, which keeps the early stop in PathDataInCache correct.
  SortPathCache();
}

// Comb sort: the gap shrinks by 10/13 each pass, and gaps of 9 or 10 become 11. With 100 slots the
// gaps run 76, 58, 44, 33, 25, 19, 14, 11, 8, 6, 4, 3, 2, 1. The loop ends only after a gap-1 pass
// makes no swap, so the slots end fully sorted.
void SortPathCache() {
  PATH_CACHE* pSlots = VolData.pPathCache;
  if (pSlots == nullptr) return;
  size_t gap = kPathCacheSlots;
  bool bSwapped = true;
  while (gap > 1 || bSwapped) {
    gap = gap * 10 / 13;
    if (gap == 0) gap = 1;
    if (gap == 9 || gap == 10) gap = 11;
    bSwapped = false;
    for (size_t i = 0; i + gap < kPathCacheSlots; ++i) {
      if (pSlots[i + gap].FileRecordNumber < pSlots[i].FileRecordNumber) {
        PATH_CACHE swap = pSlots[i];
        pSlots[i] = pSlots[i + gap];
        pSlots[i + gap] = swap;
        bSwapped = true;
      }
    }
  }
}

// Frees every slot's name. The record numbers and parents stay in the slots as they were.
void ReleasePathCache() {
  PATH_CACHE* pSlots = VolData.pPathCache;
  if (pSlots == nullptr) return;
  for (size_t i = 0; i < kPathCacheSlots; ++i) {
    if (pSlots[i].hPathString != nullptr) GlobalFree(pSlots[i].hPathString);
    pSlots[i].hPathString = nullptr;
    pSlots[i].pPathString = nullptr;
  }
}
