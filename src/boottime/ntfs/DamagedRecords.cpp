// The walk for damaged runs. Its first pass clears, in the in-memory volume
// bitmap, the bit of every cluster a run covers: a cluster whose bit is
// already clear is marked free on the volume or covered a second time, and
// its run's record is damaged. Only then are all the claimants of those
// clusters known, so a second pass, made only on a damaged volume, marks
// every record with a run over them. The bitmap is read afresh, and the
// clusters among them that the volume marks free become the claimed ones.
#include "DamagedRecords.h"

#include <algorithm>

#include "RecordWalk.h"
#include "VolumeBitmapWriteBack.h"
#include "ntfssubs.h"

namespace {

constexpr LONG kListingLevel = 4;

// A list of cluster ranges that grows as it is filled.
struct RANGES {
  HANDLE hList;
  EXTENT_LIST* pList;
  LONGLONG llCount;
  LONGLONG llCapacity;
};

HANDLE hDamaged = nullptr;  // one bit per MFT record: it holds a damaged run
BYTE* pDamaged = nullptr;
RANGES claimed{};  // free-marked clusters that damaged runs cover, in order
RANGES scratch{};  // the decoded runs of one attribute

void FreeRanges(RANGES* pRanges) {
  if (pRanges->hList != nullptr) GlobalFree(pRanges->hList);
  *pRanges = {};
}

BOOL Reserve(RANGES* pRanges, LONGLONG llEntries) {
  if (llEntries <= pRanges->llCapacity) return TRUE;
  const LONGLONG llCapacity = std::max(llEntries, 2 * pRanges->llCapacity);
  const LONGLONG llBytes = llCapacity * static_cast<LONGLONG>(sizeof(EXTENT_LIST));
  if (llBytes > 0xFFFFFFFFLL || !AllocateMemory(static_cast<DWORD>(llBytes), &pRanges->hList, &pRanges->pList)) {
    REPORT_EF();
    return FALSE;
  }
  pRanges->llCapacity = llCapacity;
  return TRUE;
}

// Adds clusters after the last range, joining it when they continue it.
BOOL Append(RANGES* pRanges, LONGLONG llFirst, LONGLONG llCount) {
  if (pRanges->llCount > 0) {
    EXTENT_LIST& last = pRanges->pList[pRanges->llCount - 1];
    if (last.StartingLcn + last.ClusterCount == llFirst) {
      last.ClusterCount += llCount;
      return TRUE;
    }
  }
  if (!Reserve(pRanges, pRanges->llCount + 1)) return FALSE;
  pRanges->pList[pRanges->llCount++] = {llFirst, llCount, 0, 0, 0, 0};
  return TRUE;
}

// Sorts the ranges by their first cluster and joins those that overlap or touch.
void SortAndJoin(RANGES* pRanges) {
  EXTENT_LIST* pList = pRanges->pList;
  std::sort(pList, pList + pRanges->llCount,
            [](const EXTENT_LIST& a, const EXTENT_LIST& b) { return a.StartingLcn < b.StartingLcn; });
  LONGLONG llKept = 0;
  for (LONGLONG i = 0; i < pRanges->llCount; ++i) {
    const EXTENT_LIST range = pList[i];
    EXTENT_LIST* pLast = llKept > 0 ? &pList[llKept - 1] : nullptr;
    if (pLast != nullptr && range.StartingLcn <= pLast->StartingLcn + pLast->ClusterCount) {
      pLast->ClusterCount = std::max(pLast->ClusterCount, range.StartingLcn + range.ClusterCount - pLast->StartingLcn);
    } else {
      pList[llKept++] = range;
    }
  }
  pRanges->llCount = llKept;
}

// Whether clusters llFirst.. of llCount meet a range of a sorted, joined list.
bool Overlaps(const RANGES& ranges, LONGLONG llFirst, LONGLONG llCount) {
  const EXTENT_LIST* pBegin = ranges.pList;
  const EXTENT_LIST* pEnd = pBegin + ranges.llCount;
  const EXTENT_LIST* p = std::upper_bound(pBegin, pEnd, llFirst, [](LONGLONG lcn, const EXTENT_LIST& range) {
    return lcn < range.StartingLcn + range.ClusterCount;
  });
  return p != pEnd && p->StartingLcn < llFirst + llCount;
}

bool BitSet(const BYTE* pBits, LONGLONG llLcn) { return (pBits[llLcn >> 3] & (1u << (llLcn & 7))) != 0; }

BOOL MarkDamaged(LONGLONG llRecord) {
  if (pDamaged == nullptr &&
      !AllocateMemory(static_cast<DWORD>(VolData.TotalFileRecords / 8 + 1), &hDamaged, &pDamaged)) {
    REPORT_EF();
    return FALSE;
  }
  const BYTE mask = static_cast<BYTE>(1u << (llRecord & 7));
  if ((pDamaged[llRecord >> 3] & mask) != 0) return TRUE;
  pDamaged[llRecord >> 3] = static_cast<BYTE>(pDamaged[llRecord >> 3] | mask);
  if (lLogLevel >= kListingLevel) {
    swprintf(cOutline, u"\nFile record %ld maps clusters that are not its own; its file stays where it is\n",
             static_cast<LONG>(llRecord));
    ShowDiag(cOutline);
  }
  return TRUE;
}

// Calls visit(first, count) for the part inside the volume of every real run
// of the record's non-resident attributes, while visit returns TRUE. A run
// without clusters, or one that leaves the volume, makes *pbDamaged TRUE.
template <typename Visit>
BOOL ForEachRun(const BYTE* pRecord, BOOL* pbDamaged, Visit visit) {
  const BYTE* pLimit = pRecord + VolData.BytesPerFRS;
  for (const ATTRIBUTE_RECORD_HEADER* a = FirstAttributeOf(pRecord, VolData.BytesPerFRS); a != nullptr;
       a = AttributeAt(AttributeEnd(a), pLimit)) {
    if (a->FormCode != NONRESIDENT_FORM) continue;
    LONGLONG llCounted = 0;
    LONGLONG llClusters = 0;
    if (!Reserve(&scratch, GetExtentCount(a, &llCounted, kNoByteLimit, &llClusters))) return FALSE;
    LONGLONG llRuns = 0;
    LONGLONG llLastRunEnd = 0;
    LONGLONG llDecoded = 0;
    LONGLONG llFragments = 0;
    AddToExtentList(a, scratch.pList, &llRuns, &llLastRunEnd, &llDecoded, kNoByteLimit, &llFragments);
    for (LONGLONG i = 0; i < llRuns; ++i) {
      const EXTENT_LIST& run = scratch.pList[i];
      const bool bHole = run.StartingLcn == -1;
      if (run.ClusterCount <= 0 || (!bHole && (run.StartingLcn < 0 || run.StartingLcn >= VolData.TotalClusters))) {
        *pbDamaged = TRUE;
        continue;
      }
      if (bHole) continue;
      const LONGLONG llInside = std::min(run.ClusterCount, VolData.TotalClusters - run.StartingLcn);
      if (llInside < run.ClusterCount) *pbDamaged = TRUE;
      if (!visit(run.StartingLcn, llInside)) return FALSE;
    }
  }
  return TRUE;
}

// Calls check(pbDamaged) for every record in use, read into pFileRecord and
// named by FileRecordNumber, and marks the records it finds damaged.
template <typename Check>
BOOL ForEachRecord(const BYTE* pMftBitmap, Check check) {
  for (LONGLONG llNext = 0; llNext < VolData.TotalFileRecords;) {
    LONGLONG llRecord = llNext;
    VolData.FileRecordNumber = llRecord;
    // A record that cannot be read is passed over: its clusters stay in use.
    if (!GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) {
      llNext = llRecord + 1;
      continue;
    }
    if (llRecord >= VolData.TotalFileRecords) break;
    VolData.FileRecordNumber = llRecord;
    llNext = llRecord + 1;
    BOOL bDamaged = FALSE;
    if (!check(&bDamaged) || (bDamaged && !MarkDamaged(llRecord))) return FALSE;
  }
  return TRUE;
}

// Clears the bits of the run's clusters; those already clear join the contested clusters.
BOOL TakeClusters(BYTE* pBits, LONGLONG llFirst, LONGLONG llCount, RANGES* pContested, BOOL* pbDamaged) {
  for (LONGLONG lcn = llFirst; lcn < llFirst + llCount;) {
    if ((lcn & 7) == 0 && lcn + 8 <= llFirst + llCount && pBits[lcn >> 3] == 0xFF) {
      pBits[lcn >> 3] = 0;
      lcn += 8;
      continue;
    }
    if (BitSet(pBits, lcn)) {
      pBits[lcn >> 3] = static_cast<BYTE>(pBits[lcn >> 3] & ~(1u << (lcn & 7)));
    } else {
      if (!Append(pContested, lcn, 1)) return FALSE;
      *pbDamaged = TRUE;
    }
    ++lcn;
  }
  return TRUE;
}

BYTE* LockBits() {
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  return pBitmap == nullptr ? nullptr : pBitmap->Buffer;
}

// The first pass, and the second when clusters were contested.
BOOL FindDamage(const BYTE* pMftBitmap, BYTE* pBits, RANGES* pContested) {
  const BYTE* pRecord = VolData.pFileRecord;
  BOOL bWalked = ForEachRecord(pMftBitmap, [&](BOOL* pbDamaged) {
    return ForEachRun(pRecord, pbDamaged, [&](LONGLONG llFirst, LONGLONG llCount) {
      return TakeClusters(pBits, llFirst, llCount, pContested, pbDamaged);
    });
  });
  if (!bWalked || pContested->llCount == 0) return bWalked;
  SortAndJoin(pContested);
  return ForEachRecord(pMftBitmap, [&](BOOL* pbDamaged) {
    return ForEachRun(pRecord, pbDamaged, [&](LONGLONG llFirst, LONGLONG llCount) {
      if (Overlaps(*pContested, llFirst, llCount)) *pbDamaged = TRUE;
      return TRUE;
    });
  });
}

// The contested clusters the volume marks free, from the bitmap as read again.
BOOL ClaimFreeContested(const RANGES& contested) {
  BYTE* pBits = LockBits();
  if (pBits == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  BOOL bClaimed = TRUE;
  for (LONGLONG i = 0; bClaimed && i < contested.llCount; ++i) {
    const EXTENT_LIST& range = contested.pList[i];
    for (LONGLONG lcn = range.StartingLcn; bClaimed && lcn < range.StartingLcn + range.ClusterCount; ++lcn) {
      if (!BitSet(pBits, lcn)) bClaimed = Append(&claimed, lcn, 1);
    }
  }
  if (bClaimed) ClaimDamagedClusters(pBits);
  GlobalUnlock(VolData.hVolumeBitmap);
  return bClaimed;
}

}  // namespace

BOOL FindDamagedRecords(const BYTE* pMftBitmap) {
  ReleaseDamagedRecords();
  BYTE* pBits = LockBits();
  if (pBits == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  RANGES contested{};
  const BOOL bFound = FindDamage(pMftBitmap, pBits, &contested);
  GlobalUnlock(VolData.hVolumeBitmap);
  BOOL bSound = bFound && DirectReadVolumeBitmap() && ClaimFreeContested(contested);
  FreeRanges(&contested);
  FreeRanges(&scratch);
  if (!bSound) return FALSE;
  if (IsDamagedRecord(kMftRecord) || IsDamagedRecord(kMftMirrorRecord) || IsDamagedRecord(kVolumeBitmapRecord)) {
    REPORT_EF();
    ShowVolumeNeedsCheck();
    return FALSE;
  }
  return TRUE;
}

BOOL IsDamagedRecord(LONGLONG llRecord) {
  if (pDamaged == nullptr || llRecord < 0 || llRecord >= VolData.TotalFileRecords) return FALSE;
  return (pDamaged[llRecord >> 3] & (1u << (llRecord & 7))) != 0 ? TRUE : FALSE;
}

BOOL CurrentFileDamaged() {
  if (IsDamagedRecord(VolData.FileRecordNumber)) return TRUE;
  for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) {
    if (IsDamagedRecord(VolData.pExtentList[i].Frn)) return TRUE;
  }
  for (LONGLONG i = 0; i < VolData.NumberAttribExtents; ++i) {
    if (IsDamagedRecord(VolData.pAttribExtentList[i].Frn)) return TRUE;
  }
  return FALSE;
}

void ClaimDamagedClusters(BYTE* pBits) {
  for (LONGLONG i = 0; i < claimed.llCount; ++i) {
    const EXTENT_LIST& range = claimed.pList[i];
    for (LONGLONG lcn = range.StartingLcn; lcn < range.StartingLcn + range.ClusterCount; ++lcn) {
      pBits[lcn >> 3] = static_cast<BYTE>(pBits[lcn >> 3] | (1u << (lcn & 7)));
    }
  }
}

void ReleaseDamagedClusters(BYTE* pBytes, LONGLONG llFirstByte, LONGLONG llBytes) {
  const LONGLONG llLow = llFirstByte * 8;
  const LONGLONG llHigh = (llFirstByte + llBytes) * 8;
  for (LONGLONG i = 0; i < claimed.llCount; ++i) {
    const EXTENT_LIST& range = claimed.pList[i];
    const LONGLONG llEnd = std::min(range.StartingLcn + range.ClusterCount, llHigh);
    for (LONGLONG lcn = std::max(range.StartingLcn, llLow); lcn < llEnd; ++lcn) {
      BYTE& byte = pBytes[(lcn >> 3) - llFirstByte];
      byte = static_cast<BYTE>(byte & ~(1u << (lcn & 7)));
    }
  }
}

void ReleaseDamagedRecords() {
  if (hDamaged != nullptr) GlobalFree(hDamaged);
  hDamaged = nullptr;
  pDamaged = nullptr;
  FreeRanges(&claimed);
  FreeRanges(&scratch);
}
