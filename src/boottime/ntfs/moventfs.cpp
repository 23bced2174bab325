// The move engine: the three entry points and the steps they share.
#include "moventfs.h"

#include <cstring>

#include "DasdRead.h"
#include "MftMirrorSync.h"
#include "NtfsMessages.h"
#include "ReadExtents.h"
#include "RecordWalk.h"
#include "StringTable.h"
#include "VolumeBitmapWriteBack.h"

namespace {

constexpr LONGLONG kTransferBytes = 65536;
constexpr size_t kProgressColumns = 72;
constexpr size_t kProgressLineColumns = 75;

constexpr LPCWSTR kRecordFull =
    u"INFORMATION ONLY: Couldn't fit extent list into existing MFT record; file/fragment not moved\n";
constexpr LPCWSTR kRecordSplit =
    u"INFORMATION ONLY: File record crosses an MFT extent boundary; file/fragment not moved\n";

// Set by UpdateAttribFRS once the record on disk names the destination: the
// destination then must never be released.
bool bRecordSwitched = false;

// One of the current file's two lists, and the name its trace lines carry.
struct MoveList {
  HANDLE hList;
  EXTENT_LIST* pList;
  LONGLONG llEntries;
  LPCWSTR pTraceName;
};

bool SameGroup(const EXTENT_LIST& a, const EXTENT_LIST& b) {
  return a.Frn == b.Frn && a.TypeCode == b.TypeCode && a.Instance == b.Instance;
}

// Ends the group walk at the spare entry after the last one.
bool SetEndMark(const MoveList& list) {
  if (list.pList == nullptr || list.llEntries < 0 ||
      static_cast<LONGLONG>(GlobalSize(list.hList)) <
          (list.llEntries + 1) * static_cast<LONGLONG>(sizeof(EXTENT_LIST))) {
    return false;
  }
  list.pList[list.llEntries].Frn = -1;
  return true;
}

// The last entry of the group that starts at llFirst.
LONGLONG GroupEnd(const EXTENT_LIST* pList, LONGLONG llFirst) {
  LONGLONG j = llFirst;
  while (SameGroup(pList[j + 1], pList[llFirst])) ++j;
  return j;
}

LONGLONG RealClusters(const EXTENT_LIST* pList, LONGLONG llFirst, LONGLONG llLast) {
  LONGLONG n = 0;
  for (LONGLONG i = llFirst; i <= llLast; ++i) {
    if (pList[i].StartingLcn >= 0) n += pList[i].ClusterCount;
  }
  return n;
}

void ShowMoveLine(ULONG ulFormat, LPCWSTR pAction, LPCWSTR pCompressed, LPCWSTR pKind, LONGLONG llDestination,
                  LONGLONG llClusters, LONGLONG llFirstLcn) {
  swprintf(cOutline, GetString(ulFormat), cProgress, pAction, pCompressed, pKind,
           static_cast<LONG>(VolData.FileRecordNumber), static_cast<ULONG>(llDestination),
           static_cast<LONG>(llClusters));
  wcscat(cOutline, cPad);
  cOutline[kProgressColumns] = 0;
  wcscat(cOutline, llFirstLcn > llDestination ? u" <<" : u" >>");
  cOutline[kProgressLineColumns] = 0;
  ShowMessage(cOutline);
}

// Refuses, before anything is written, a list whose records the engine
// could not rewrite soundly: runs outside the volume, a record that does not
// read back, an attribute that is gone, mapping pairs that are not the
// listed runs (damaged, or changed since the list was loaded), or a record
// that would be written in two transfers because it spans two MFT extents.
bool GroupRecordsSound(const EXTENT_LIST* pList, LONGLONG llFirst, LONGLONG llLast) {
  if (!RunsInsideVolume(pList + llFirst, llLast - llFirst + 1)) {
    REPORT_EF();
    return false;
  }
  const BYTE* pMftBitmap = static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap));
  GlobalUnlock(VolData.hMftBitmap);
  const auto uBytesPerFRS = static_cast<ULONG>(VolData.BytesPerFRS);
  for (LONGLONG e = llFirst; e <= llLast;) {
    const LONGLONG g = GroupEnd(pList, e);
    LONGLONG llRecord = pList[e].Frn;
    PATTRIBUTE_RECORD_HEADER pAttribute = nullptr;
    if (pMftBitmap == nullptr ||
        !GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, pMoveBuffer) ||
        llRecord != pList[e].Frn ||
        !FindAttributeByInstance(pList[e].TypeCode, pList[e].Instance, pMoveBuffer, &pAttribute, uBytesPerFRS) ||
        !MappingPairsMatchList(pAttribute, pList, e, g)) {
      REPORT_EF();
      return false;
    }
    if (!RecordUnitInOneExtent(llRecord)) {
      if (lLogLevel > 2) ErrorHandling(kRecordSplit);
      return false;
    }
    e = g + 1;
  }
  return true;
}

// The clusters a move would write lie inside the volume.
bool DestinationInsideVolume(LONGLONG llDestination, LONGLONG llClusters) {
  return llDestination >= 0 && llClusters >= 0 && llDestination <= VolData.TotalClusters - llClusters;
}

// After the MFT's own record was rewritten, its copy in the mirror is brought
// up to date before the source is freed: at every write between, each copy
// maps clusters that hold the MFT's data. Other records have no copy.
bool MirrorFollows(LONGLONG llRecord) {
  if (llRecord != 0) return true;
  return SyncNTFSMirror() && FlushFileBuffers(VolData.hVolume);
}

// Moves the entries llMoveFirst..llMoveLast of the group llGroupFirst..llGroupLast
// (n real clusters) to d: the order of the writes keeps every state between
// them consistent, and the flushes keep that order on a disk that caches writes.
// *pbReleased tells that the record was not rewritten, or put back, and the
// destination was given back.
BOOL MoveGroup(const MoveList& list, LONGLONG d, LONGLONG n, LONGLONG llMoveFirst, LONGLONG llMoveLast,
               LONGLONG llGroupFirst, LONGLONG llGroupLast, bool* pbReleased) {
  *pbReleased = false;
  TRACE_CALL(4, list.pTraceName, u"MarkDestAllocated");
  if (!MarkDestAllocated(d, n)) {
    REPORT_EF();
    return FALSE;
  }
  TRACE_CALL(7, list.pTraceName, u"WriteVolumeBitMap");
  if (!WriteVolumeBitmap()) {
    REPORT_EF();
    return FALSE;
  }
  TRACE_CALL(6, list.pTraceName, u"MoveFileClusters");
  if (!MoveFileClusters(d, llMoveFirst, llMoveLast, list.pList) || !FlushFileBuffers(VolData.hVolume)) {
    REPORT_EF();
    return FALSE;
  }
  TRACE_CALL(6, list.pTraceName, u"UpdateAttribFrs");
  if (UpdateAttribFRS(d, n, llGroupFirst, llGroupLast, list.pList, list.llEntries)) {
    // The source is freed only once the record naming the destination is on disk.
    if (!FlushFileBuffers(VolData.hVolume)) {
      REPORT_EF();
      return FALSE;
    }
    if (MirrorFollows(list.pList[llGroupFirst].Frn)) {
      TRACE_CALL(4, list.pTraceName, u"MarkFileUnallocated");
      if (!MarkFileUnallocated(list.pList, list.llEntries, llMoveFirst, llMoveLast)) {
        REPORT_EF();
        return FALSE;
      }
      TRACE_CALL(7, list.pTraceName, u"WriteVolumeBitmap");
      if (!WriteVolumeBitmap()) {
        REPORT_EF();
        return FALSE;
      }
      return TRUE;
    }
    // The mirror kept record 0 as it was: record 0 goes back to it and maps the source again.
    if (!RestoreMftRecordFromMirror() || !FlushFileBuffers(VolData.hVolume)) {
      REPORT_EF();
      return FALSE;
    }
    bRecordSwitched = false;
  }
  // The record was written but not read back: source and destination both stay in use.
  if (bRecordSwitched) {
    REPORT_EF();
    return FALSE;
  }
  *pbReleased = true;
  TRACE_CALL(4, list.pTraceName, u"MarkDestUnallocated");
  if (!MarkDestUnallocated(d, n)) REPORT_EF();
  TRACE_CALL(7, list.pTraceName, u"WriteVolumeBitmap");
  if (!WriteVolumeBitmap()) REPORT_EF();
  return FALSE;
}

// NTFSMoveFile and NTFSMoveAttrib: the list group by group, back to back from the destination.
BOOL MoveWholeList(const MoveList& list, LONGLONG llDestination) {
  if (!SetEndMark(list)) {
    REPORT_EF();
    return FALSE;
  }
  TRACE_CALL(9, list.pTraceName, u"InitModifiedBitMap");
  InitModifiedBitMap();
  if (list.llEntries > 0 && !GroupRecordsSound(list.pList, 0, list.llEntries - 1)) return FALSE;
  if (!DestinationInsideVolume(llDestination, RealClusters(list.pList, 0, list.llEntries - 1))) {
    REPORT_EF();
    return FALSE;
  }
  LONGLONG d = llDestination;
  for (LONGLONG e = 0; list.pList[e].Frn != -1 && e < list.llEntries;) {
    const LONGLONG g = GroupEnd(list.pList, e);
    const LONGLONG n = RealClusters(list.pList, e, g);
    bool bReleased = false;
    if (!MoveGroup(list, d, n, e, g, e, g, &bReleased)) return FALSE;
    d += n;
    e = g + 1;
  }
  return TRUE;
}

// Sets (bAllocate) or clears the bits of a range of the in-memory volume
// bitmap, listing the bitmap-file clusters it changes. A bit that already
// has the new value, or a cluster past the bitmap, ends it with FALSE.
BOOL ChangeBits(LONGLONG llFirst, LONGLONG llCount, bool bAllocate) {
  if (llFirst < 0) return TRUE;
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  if (pBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  BYTE* pBits = pBitmap->Buffer;
  const LONGLONG shift = VolData.BytesPerClusterx8shift;
  LONGLONG llRecorded = llFirst >> shift;
  RecordBitMapVCN(llRecorded);
  for (LONGLONG lcn = llFirst; lcn < llFirst + llCount; ++lcn) {
    const BYTE mask = static_cast<BYTE>(1u << (lcn & 7));
    if (lcn >= VolData.BitmapSize || ((pBits[lcn >> 3] & mask) != 0) == bAllocate) {
      GlobalUnlock(VolData.hVolumeBitmap);
      return FALSE;
    }
    pBits[lcn >> 3] = static_cast<BYTE>(bAllocate ? pBits[lcn >> 3] | mask : pBits[lcn >> 3] & ~mask);
    if ((lcn >> shift) != llRecorded) {
      llRecorded = lcn >> shift;
      RecordBitMapVCN(llRecorded);
    }
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}

}  // namespace

BOOL NTFSMoveFile(LONGLONG llDestination) {
  ShowMoveLine(MSG_MOVE_FILE_LINE, GetString(VolData.bFragmented ? MSG_MOVE_ZUDOZEZENTING : MSG_MOVE_MOVING),
               GetString(VolData.bCompressed ? MSG_MOVE_COMPRESSED : MSG_MOVE_NOT_COMPRESSED),
               GetString(VolData.bDirectory ? MSG_MOVE_DIRECTORY : MSG_MOVE_DATA), llDestination,
               VolData.NumberOfClusters, VolData.pExtentList[0].StartingLcn);
  if (!MoveWholeList({VolData.hExtentList, VolData.pExtentList, VolData.NumberOfExtents, u"NTFSMoveFile"},
                     llDestination)) {
    return FALSE;
  }
  LONG category = VolData.bDirectory ? kMovedDirectory : kMovedFile;
  if (VolData.bCompressed) category |= kMovedCompressed;
  if (VolData.bFragmented) category |= kMovedFragmented;
  ++glFileStats[category];
  return TRUE;
}

BOOL NTFSMoveAttrib(LONGLONG llDestination) {
  const LONGLONG llFirstLcn = VolData.pAttribExtentList != nullptr ? VolData.pAttribExtentList[0].StartingLcn : 0;
  ShowMoveLine(MSG_MOVE_ATTRIBUTES_LINE,
               GetString(VolData.bAttribFragmented ? MSG_MOVE_ZUDOZEZENTING : MSG_MOVE_MOVING),
               GetString(MSG_MOVE_NOT_COMPRESSED), GetString(MSG_MOVE_ATTRIBUTES), llDestination,
               VolData.NumberAttribClusters, llFirstLcn);
  if (!MoveWholeList(
          {VolData.hAttribExtentList, VolData.pAttribExtentList, VolData.NumberAttribExtents, u"NTFSMoveAttr"},
          llDestination)) {
    return FALSE;
  }
  ++glFileStats[kMovedAttributes];
  return TRUE;
}

BOOL NTFSMoveExtent(LONGLONG llDestination, LONGLONG llEntry) {
  EXTENT_LIST* pList = VolData.pExtentList;
  // The caller passes a real run of the list.
  if (llEntry < 0 || llEntry >= VolData.NumberOfExtents || pList[llEntry].StartingLcn < 0) {
    REPORT_EF();
    return FALSE;
  }
  EXTENT_LIST& entry = pList[llEntry];
  const LONGLONG n = entry.ClusterCount;
  ShowMoveLine(MSG_MOVE_EXTENT_LINE, GetString(MSG_MOVE_MOVING), GetString(MSG_MOVE_NOT_COMPRESSED),
               GetString(MSG_MOVE_DATA_EXTENT), llDestination, n, entry.StartingLcn);
  const MoveList list{VolData.hExtentList, pList, VolData.NumberOfExtents, u"NTFSMoveExtent"};
  if (!SetEndMark(list)) {
    REPORT_EF();
    return FALSE;
  }
  TRACE_CALL(9, list.pTraceName, u"InitModifiedBitMap");
  InitModifiedBitMap();
  LONGLONG llGroupFirst = llEntry;
  while (llGroupFirst > 0 && SameGroup(pList[llGroupFirst - 1], entry)) --llGroupFirst;
  const LONGLONG llGroupLast = GroupEnd(pList, llEntry);
  if (!GroupRecordsSound(pList, llGroupFirst, llGroupLast)) return FALSE;
  if (!DestinationInsideVolume(llDestination, n)) {
    REPORT_EF();
    return FALSE;
  }
  bool bReleased = false;
  if (!MoveGroup(list, llDestination, n, llEntry, llEntry, llGroupFirst, llGroupLast, &bReleased)) {
    if (!bReleased) return FALSE;
    entry.StartingLcn = entry.OriginalLcn;
    ShowMoveLine(MSG_MOVE_EXTENT_LINE, GetString(MSG_MOVE_FAILED), GetString(MSG_MOVE_NOT_COMPRESSED),
                 GetString(MSG_MOVE_DATA_EXTENT), llDestination, n, entry.StartingLcn);
    return FALSE;
  }
  ++glFileStats[kMovedDataExtent];
  return TRUE;
}

BOOL MarkDestAllocated(LONGLONG llFirst, LONGLONG llCount) { return ChangeBits(llFirst, llCount, true); }

BOOL MarkDestUnallocated(LONGLONG llFirst, LONGLONG llCount) { return ChangeBits(llFirst, llCount, false); }

BOOL MarkFileUnallocated(const EXTENT_LIST* pList, LONGLONG llEntries, LONGLONG llFirst, LONGLONG llLast) {
  if (llEntries == 0) return TRUE;
  for (LONGLONG i = llFirst; i <= llLast; ++i) {
    if (pList[i].OriginalLcn >= 0 && !MarkDestUnallocated(pList[i].OriginalLcn, pList[i].ClusterCount)) {
      REPORT_EF();
      return FALSE;
    }
  }
  return TRUE;
}

// The runs land back to back, so the buffer gathers what consecutive runs
// read and is written out whole, or at the end: a group of many short runs
// costs one write per 64 KiB, not one per run.
BOOL MoveFileClusters(LONGLONG llDestination, LONGLONG llFirst, LONGLONG llLast, EXTENT_LIST* pList) {
  const LONGLONG k = kTransferBytes / VolData.BytesPerCluster;
  LONGLONG t = llDestination;  // where the buffer's first cluster goes
  LONGLONG b = 0;              // clusters in the buffer
  const auto writeBuffer = [&] {
    if (!DasdWriteClusters(VolData.hVolume, t, b, pMoveBuffer, VolData.BytesPerSector, VolData.BytesPerCluster)) {
      return false;
    }
    t += b;
    b = 0;
    return true;
  };
  for (LONGLONG i = llFirst; i <= llLast; ++i) {
    EXTENT_LIST& entry = pList[i];
    if (entry.StartingLcn < 0) continue;
    LONGLONG s = entry.StartingLcn;
    LONGLONG m = entry.ClusterCount;
    entry.StartingLcn = t + b;
    while (m > 0) {
      const LONGLONG llClusters = m > k - b ? k - b : m;
      if (!DasdReadClusters(VolData.hVolume, s, llClusters, pMoveBuffer + b * VolData.BytesPerCluster,
                            VolData.BytesPerSector, VolData.BytesPerCluster)) {
        REPORT_EF();
        return FALSE;
      }
      b += llClusters;
      m -= llClusters;
      s += llClusters;
      if (b == k && !writeBuffer()) {
        REPORT_EF();
        return FALSE;
      }
    }
  }
  if (b > 0 && !writeBuffer()) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL FindAttributeByInstance(ULONG TypeCode, ULONG Instance, PVOID pFrs, PATTRIBUTE_RECORD_HEADER* ppAttribute,
                             ULONG uBytesPerFRS) {
  const auto* record = static_cast<const BYTE*>(pFrs);
  const BYTE* pLimit = record + uBytesPerFRS;
  for (const ATTRIBUTE_RECORD_HEADER* a = FirstAttributeOf(pFrs, uBytesPerFRS); a != nullptr;
       a = AttributeAt(AttributeEnd(a), pLimit)) {
    if (a->Instance != Instance) continue;
    if (a->TypeCode != TypeCode) return FALSE;
    *ppAttribute = const_cast<PATTRIBUTE_RECORD_HEADER>(a);
    return TRUE;
  }
  return FALSE;
}

BOOL UpdateAttribFRS(LONGLONG llNewLcn, LONGLONG llCount, LONGLONG llFirst, LONGLONG llLast, const EXTENT_LIST* pList,
                     LONGLONG llEntries) {
  bRecordSwitched = false;
  const BYTE* pMftBitmap = static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap));
  if (pMftBitmap == nullptr || llNewLcn < 0 || llFirst > llLast || llLast >= llEntries) {
    REPORT_EF();
    return FALSE;
  }
  GlobalUnlock(VolData.hMftBitmap);
  const LONGLONG llCurrentFile = VolData.FileRecordNumber;
  const LONGLONG llGroupRecord = pList[llFirst].Frn;
  LONGLONG llRecord = llGroupRecord;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord) ||
      llRecord != llGroupRecord) {
    REPORT_EF();
    return FALSE;
  }
  if (llCount > 0) {
    BYTE* pRecord = VolData.pFileRecord;
    const auto uBytesPerFRS = static_cast<ULONG>(VolData.BytesPerFRS);
    std::memcpy(pMoveBuffer, pRecord, uBytesPerFRS);
    PATTRIBUTE_RECORD_HEADER pEdited = nullptr;
    PATTRIBUTE_RECORD_HEADER pUntouched = nullptr;
    if (!FindAttributeByInstance(pList[llFirst].TypeCode, pList[llFirst].Instance, pRecord, &pEdited, uBytesPerFRS) ||
        !FindAttributeByInstance(pList[llFirst].TypeCode, pList[llFirst].Instance, pMoveBuffer, &pUntouched,
                                 uBytesPerFRS)) {
      REPORT_EF();
      return FALSE;
    }
    // The attributes after the edited one, as the untouched copy holds them.
    const LONGLONG llTailStart = AttributeEnd(pUntouched) - pMoveBuffer;
    const LONGLONG llUsed = reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(pMoveBuffer)->FirstFreeByte;
    if (llUsed < llTailStart || llUsed > VolData.BytesPerFRS) {
      REPORT_EF();
      return FALSE;
    }
    const LONGLONG llTail = llUsed - llTailStart;
    BYTE* pLimit = pRecord + uBytesPerFRS;
    BYTE* pEnd =
        EncodeMappingPairs(pList, llFirst, llLast,
                           reinterpret_cast<BYTE*>(pEdited) + pEdited->Form.Nonresident.MappingPairsOffset, pLimit);
    while (pEnd != nullptr && (pEnd - pRecord) % 8 != 0 && pEnd < pLimit) *pEnd++ = 0;
    if (pEnd == nullptr || (pEnd - pRecord) + llTail > VolData.BytesPerFRS) {
      if (lLogLevel > 2) ErrorHandling(kRecordFull);
      return FALSE;
    }
    std::memmove(pEnd, pMoveBuffer + llTailStart, static_cast<size_t>(llTail));
    pEdited->RecordLength = static_cast<ULONG>(pEnd - reinterpret_cast<BYTE*>(pEdited));
    reinterpret_cast<FILE_RECORD_SEGMENT_HEADER*>(pRecord)->FirstFreeByte =
        static_cast<ULONG>((pEnd - pRecord) + llTail);
    if (!WriteUpdatedFRS(pRecord, llGroupRecord)) {
      REPORT_EF();
      return FALSE;
    }
    bRecordSwitched = true;
  }
  VolData.FileRecordNumber = llCurrentFile;
  llRecord = llCurrentFile;
  if (!GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}
