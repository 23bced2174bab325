// The metadata stage and the size of what it moves. The metadata set is the
// attribute definitions (record 4), the security descriptors (9), the
// upper-case table (10) and the files the $Extend cache holds; the root
// directory, the volume bitmap, the boot file and the bad-cluster file
// (records 5 to 8) are never part of it. A file or attribute list already in
// one piece within the attribute target area stays unless the room found
// lies nearer the area's start.
#include "FreeSpac.h"
#include "MftDefrag.h"
#include "NtfsMessages.h"
#include "ProgressDisplay.h"
#include "StageLoop.h"
#include "StringTable.h"
#include "moventfs.h"
#include "offnsubs.h"

namespace {

constexpr LPCWSTR kFunction = u"OfflineDefrag";
constexpr LONGLONG kAttributeZone = 2;
constexpr LONGLONG kFirstMetadataRecord = 4;
constexpr LONGLONG kLastMetadataRecord = 10;

bool OutsideSet(LONGLONG llRecord) { return (llRecord >= 5 && llRecord <= 8) || llRecord >= VolData.TotalFileRecords; }

// Calls visit(record) for each record of the set in order while it returns TRUE.
template <typename Visit>
BOOL ForEachMetadataRecord(Visit visit) {
  for (LONGLONG llRecord = kFirstMetadataRecord; llRecord <= kLastMetadataRecord; ++llRecord) {
    if (!OutsideSet(llRecord) && !visit(llRecord)) return FALSE;
  }
  for (LONGLONG i = 0; VolData.pExtendFRNs != nullptr && VolData.pExtendFRNs[i] != kEmptyExtendSlot; ++i) {
    if (!OutsideSet(VolData.pExtendFRNs[i]) && !visit(VolData.pExtendFRNs[i])) return FALSE;
  }
  return TRUE;
}

enum class Load { kLoaded, kPassedOver, kUnreadable };

// The record as the current file with its extent lists. A record not in use
// or without links is passed over, as is one whose lists cannot be built.
Load LoadMetadataFile(LONGLONG llRecord, const BYTE* pMftBitmap) {
  VolData.FileRecordNumber = llRecord;
  LONGLONG llRead = llRecord;
  if (!GetFrs(&llRead, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord)) {
    return Load::kUnreadable;
  }
  if (llRead != llRecord) return Load::kPassedOver;
  if (reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(VolData.pFileRecord)->ReferenceCount == 0) {
    return Load::kPassedOver;
  }
  return ManualGetExtentList(0) ? Load::kLoaded : Load::kPassedOver;
}

// The first run from the attribute target area's start on that holds n
// clusters outside the honoured zones; -1 when there is none.
LONGLONG RoomInAttributeArea(LONGLONG n) {
  LONGLONG FreeStartLcn = 0;
  LONGLONG FreeCount = 0;
  FindSafeFreeSpace(n, VolData.pForbiddenZone[kAttributeZone].StartingLcn, VolData.TotalClusters - 1, &FreeStartLcn,
                    &FreeCount, VolData.pForbiddenZone, VolData.NumForbiddenZones);
  return FreeCount == 0 ? -1 : FreeStartLcn;
}

// The first cluster of a list whose real runs lie back to back in order; -1
// for a list in pieces or without clusters.
LONGLONG ContiguousStart(const EXTENT_LIST* pList, LONGLONG llEntries) {
  LONGLONG llStart = -1;
  LONGLONG llNext = -1;
  for (LONGLONG i = 0; pList != nullptr && i < llEntries; ++i) {
    if (pList[i].StartingLcn < 0) continue;
    if (llStart >= 0 && pList[i].StartingLcn != llNext) return -1;
    if (llStart < 0) llStart = pList[i].StartingLcn;
    llNext = pList[i].StartingLcn + pList[i].ClusterCount;
  }
  return llStart;
}

// Whether the room found would only carry a list that is already in one
// piece inside the attribute target area to a place no nearer its start.
// Moving it would open a hole the file passes fill again on every run.
BOOL AlreadyPlaced(const EXTENT_LIST* pList, LONGLONG llEntries, LONGLONG llRoom) {
  const LONGLONG llStart = ContiguousStart(pList, llEntries);
  return llStart >= VolData.pForbiddenZone[kAttributeZone].StartingLcn && llStart <= llRoom;
}

}  // namespace

LONGLONG GetMetadataClusterCount(const BYTE* pMftBitmap) {
  LONGLONG llTotal = 0;
  const BOOL bRead = ForEachMetadataRecord([&](LONGLONG llRecord) -> BOOL {
    const Load load = LoadMetadataFile(llRecord, pMftBitmap);
    if (load == Load::kUnreadable) return FALSE;
    if (load == Load::kLoaded) llTotal += VolData.NumberOfClusters + VolData.NumberAttribClusters;
    return TRUE;
  });
  return bRead ? llTotal : 0;
}

BOOL ZudozeZetaData(LONG lStageNumber, const BYTE* pMftBitmap) {
  LONG FilesMoved = 0;
  LONG AttsMoved = 0;
  wcscpy(cProgress, u"\r[00%] ");
  // The attribute target area is where the metadata goes: it must not be avoided meanwhile.
  const LONGLONG SaveAttributeHonor = VolData.pForbiddenZone[kAttributeZone].OriginalLcn;
  IgnoreForbiddenZone(VolData.pForbiddenZone, kAttributeZone);
  swprintf(cOutline, GetString(MSG_STAGE_METADATA), lStageNumber);
  ShowMessage(cOutline);

  const BOOL bDone = ForEachMetadataRecord([&](LONGLONG llRecord) -> BOOL {
    const Load load = LoadMetadataFile(llRecord, pMftBitmap);
    if (load != Load::kLoaded) return load == Load::kPassedOver;
    if (VolData.NumberAttribClusters != 0) {
      const LONGLONG llRoom = RoomInAttributeArea(VolData.NumberAttribClusters);
      if (llRoom >= 0 && bMoveAttrs && !AlreadyPlaced(VolData.pAttribExtentList, VolData.NumberAttribExtents, llRoom)) {
        if (!NTFSMoveAttrib(llRoom)) {
          REPORT_EF();
          return FALSE;
        }
        ++AttsMoved;
      }
    }
    if (VolData.NumberOfClusters > 0) {
      const LONGLONG llRoom = RoomInAttributeArea(VolData.NumberOfClusters);
      if (llRoom >= 0 && bMoveFiles && !AlreadyPlaced(VolData.pExtentList, VolData.NumberOfExtents, llRoom)) {
        if (lLogLevel >= 4) {
          if (!ManualGetNtfsFilePath()) wcscpy(VolData.cFileName, u"COULDN'T GET MEMORY FOR FILENAME");
          ShowFileBeforeMove(llRoom);
        }
        TRACE_CALL(5, kFunction, u"NTFSMoveFile");
        if (NTFSMoveFile(llRoom)) ++FilesMoved;
      }
    }
    return TRUE;
  });
  if (!bDone) return FALSE;

  VolData.pForbiddenZone[kAttributeZone].OriginalLcn = SaveAttributeHonor;
  ShowStageClosingLine(GetString(MSG_METADATA_FILES_MOVED), FilesMoved, FALSE);
  ShowStageClosingLine(GetString(MSG_METADATA_ATTRIBUTES_MOVED), AttsMoved, TRUE);
  return TRUE;
}
