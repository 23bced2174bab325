// The file-system builder: the extent list of one attribute type of the
// current file, with records fetched through the file system. It serves the
// volume set-up: the MFT's bitmap and data, the volume bitmap file, the
// system files.
#include "FsSubs.h"
#include "ReadExtents.h"
#include "RecordWalk.h"
#include "ntfssubs.h"

namespace {

// The record's compressed flag from its standard information; FALSE when it has none.
BOOL ReadCompressedFlag(BYTE* pRecord, BOOL* pbCompressed) {
  PATTRIBUTE_RECORD_HEADER pInfo = nullptr;
  ULONG ulIndex = 0;
  if (!FindAttribute(kAttrStandardInformation, pRecord, &pInfo, static_cast<ULONG>(VolData.BytesPerFRS), &ulIndex)) {
    return FALSE;
  }
  *pbCompressed = FALSE;
  // The flag is read only when the value is resident and long enough to reach FileAttributes; a
  // shorter value leaves *pbCompressed FALSE while still returning TRUE.
  if (pInfo->FormCode == RESIDENT_FORM &&
      pInfo->Form.Resident.ValueLength >= offsetof(STANDARD_INFORMATION, MaximumVersions)) {
    const auto* info = reinterpret_cast<const STANDARD_INFORMATION*>(ResidentValue(pInfo));
    *pbCompressed = (info->FileAttributes & FILE_ATTRIBUTE_COMPRESSED) != 0 ? TRUE : FALSE;
  }
  return TRUE;
}

// Fetches one metadata record into pFileRecord and builds its data list;
// FALSE when the file system returns another record.
BOOL SystemFileExtents(LONGLONG llRecord) {
  LONGLONG llReturned = llRecord;
  // GetInUseFrs may hand back a different record number in llReturned; anything but the requested
  // record is a failure here.
  if (!GetInUseFrs(VolData.hVolume, &llReturned, VolData.pFileRecord, static_cast<ULONG>(VolData.BytesPerFRS)) ||
      llReturned != llRecord) {
    return FALSE;
  }
  VolData.FileRecordNumber = llRecord;
  // At least one extent is required because GetSystemsExtentList reads pExtentList[0] straight
  // after this call.
  return GetExtentList(kAttrData) && VolData.NumberOfExtents >= 1;
}

}  // namespace

void ClearCurrentFileCounts() {
  VolData.NumberOfExtents = 0;
  VolData.NumberOfFragments = 0;
  VolData.NumberOfClusters = 0;
  VolData.FileSize = 0;
}

// Every per-file flag is reset so no value from the previous file survives; GetExtentList relies
// on this before it sets only the flags that apply.
void ClearCurrentFileFigures() {
  ClearCurrentFileCounts();
  VolData.bFragmented = FALSE;
  VolData.bCompressed = FALSE;
  VolData.bDirectory = FALSE;
  VolData.bSmallFile = FALSE;
  VolData.bLargeFile = FALSE;
  VolData.bHugeFile = FALSE;
  VolData.bExtremelyHugeFile = FALSE;
}

BOOL ExpandExtentListIfNeeded(LONGLONG llEntries) {
  LONGLONG llNeeded = llEntries * static_cast<LONGLONG>(sizeof(EXTENT_LIST));
  if (VolData.ExtentListBytes >= llNeeded && VolData.pExtentList != nullptr) return TRUE;
  // Half as much again is reserved, so that slightly longer lists reuse the buffer; for example,
  // 4000 needed bytes allocate 6000.
  llNeeded += llNeeded / 2;
  // AllocateMemory takes a DWORD, so sizes that are not positive or do not fit in 32 bits are
  // refused; on failure ExtentListBytes keeps its old value.
  if (llNeeded <= 0 || llNeeded > 0xFFFFFFFFLL ||
      !AllocateMemory(static_cast<DWORD>(llNeeded), &VolData.hExtentList, &VolData.pExtentList)) {
    return FALSE;
  }
  VolData.ExtentListBytes = llNeeded;
  return TRUE;
}

BOOL GetExtentList(ULONG TypeCode) {
  ClearCurrentFileFigures();
  // Type 0 means the record is fetched here by FileRecordNumber and its data attribute is used;
  // the number is then updated to whatever record GetInUseFrs actually returned.
  if (TypeCode == 0) {
    TypeCode = kAttrData;
    LONGLONG llRecord = VolData.FileRecordNumber;
    if (!GetInUseFrs(VolData.hVolume, &llRecord, VolData.pFileRecord, static_cast<ULONG>(VolData.BytesPerFRS))) {
      REPORT_EF();
      return FALSE;
    }
    VolData.FileRecordNumber = llRecord;
  }
  const auto* header = reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(VolData.pFileRecord);
  // A directory's index allocation replaces whatever type was asked for.
  if ((header->Flags & FILE_FILE_NAME_INDEX_PRESENT) != 0) {
    VolData.bDirectory = TRUE;
    TypeCode = kAttrIndexAllocation;
  }
  if (!ReadCompressedFlag(VolData.pFileRecord, &VolData.bCompressed)) return FALSE;

  const auto uBytesPerFRS = static_cast<ULONG>(VolData.BytesPerFRS);
  PATTRIBUTE_RECORD_HEADER pAttribute = nullptr;
  ULONG ulIndex = 0;
  // Without an attribute list the attribute sits in the base record; a directory with no index
  // allocation falls back to its data attribute. With a list, its form decides between the huge
  // and extremely huge paths.
  if (!FindAttribute(kAttrAttributeList, VolData.pFileRecord, &pAttribute, uBytesPerFRS, &ulIndex)) {
    bool bFound = FindAttribute(TypeCode, VolData.pFileRecord, &pAttribute, uBytesPerFRS, &ulIndex) ||
                  (TypeCode == kAttrIndexAllocation &&
                   FindAttribute(kAttrData, VolData.pFileRecord, &pAttribute, uBytesPerFRS, &ulIndex));
    if (!bFound) return FALSE;
    if (!GetLargeFileExtentList(pAttribute)) {
      REPORT_EF();
      return FALSE;
    }
  } else if (pAttribute->FormCode == RESIDENT_FORM) {
    if (!GetHugeFileExtentList(pAttribute, TypeCode)) {
      REPORT_EF();
      return FALSE;
    }
    VolData.bHugeFile = TRUE;
  } else {
    if (!GetMegaFileExtentList(pAttribute, TypeCode)) {
      REPORT_EF();
      return FALSE;
    }
    VolData.bExtremelyHugeFile = TRUE;
  }
  // The volume is read and written through these lists: a run outside it ends the set-up.
  if (!RunsInsideVolume(VolData.pExtentList, VolData.NumberOfExtents) || !CollapseExtentList()) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL GetLargeFileExtentList(const ATTRIBUTE_RECORD_HEADER* pAttribute) {
  if (pAttribute->FormCode == RESIDENT_FORM) {
    // Resident data has no runs, so the size is the value length and the list stays empty.
    VolData.FileSize = pAttribute->Form.Resident.ValueLength;
    VolData.bSmallFile = TRUE;
    VolData.bLargeFile = FALSE;
    VolData.NumberOfExtents = 0;
    return TRUE;
  }
  VolData.bLargeFile = TRUE;
  VolData.FileSize = pAttribute->Form.Nonresident.FileSize;
  // The allocated length bounds how far both the counting and decoding passes go.
  const LONGLONG llLimit = pAttribute->Form.Nonresident.AllocatedLength;
  LONGLONG llCounted = 0;
  const LONGLONG llRuns = GetExtentCount(pAttribute, &llCounted, llLimit, &VolData.NumberOfClusters);
  // When there are no runs, the file returns with no list decoded.
  if (llRuns == 0) return TRUE;
  if (!ExpandExtentListIfNeeded(llRuns)) {
    REPORT_EF();
    return FALSE;
  }
  LONGLONG llNext = 0;
  LONGLONG llLastRunEnd = 0;
  LONGLONG llDecoded = 0;
  AddToExtentList(pAttribute, VolData.pExtentList, &llNext, &llLastRunEnd, &llDecoded, llLimit,
                  &VolData.NumberOfFragments);
  // The entries actually decoded: the counting pass may run on past the limit.
  VolData.NumberOfExtents = llNext;
  return TRUE;
}

BOOL GetSystemsExtentList() {
  if (!SystemFileExtents(kMftMirrorRecord)) {
    REPORT_EF();
    return FALSE;
  }
  // The mirror's first cluster is kept before the next call overwrites the extent list.
  const LONGLONG llStart = VolData.pExtentList[0].StartingLcn;
  if (!SystemFileExtents(kUpcaseRecord)) {
    REPORT_EF();
    return FALSE;
  }
  // This is the end of the upcase file's first run, one past its last cluster.
  const LONGLONG llEnd = VolData.pExtentList[0].StartingLcn + VolData.pExtentList[0].ClusterCount;
  if (!SystemFileExtents(kMftRecord)) {
    REPORT_EF();
    return FALSE;
  }
  // One extra entry is appended after the MFT's data runs. For example, a mirror at 100 and an
  // upcase run at 120 for 5 clusters give a span starting at 100 with 25 clusters.
  VolData.NumberOfExtents += 1;
  if (!ExpandExtentListIfNeeded(VolData.NumberOfExtents)) {
    REPORT_EF();
    return FALSE;
  }
  EXTENT_LIST& span = VolData.pExtentList[VolData.NumberOfExtents - 1];
  span.StartingLcn = llStart;
  span.ClusterCount = llEnd - llStart;
  VolData.FileRecordNumber = kMftRecord;
  return TRUE;
}
