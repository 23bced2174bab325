// The file-system builder for files whose attributes span several records:
// the attribute list names the records, resident in the base record or
// itself non-resident, and the runs of every record join one list.
#include "ReadExtents.h"
#include "RecordWalk.h"
#include "ntfssubs.h"

namespace {

// An entry of the list belongs to the attribute sought: for the index
// allocation also the data, as the single-record case falls back to it.
bool Matches(ULONG EntryType, ULONG TypeCode) {
  return TypeCode == kAttrIndexAllocation ? (EntryType == kAttrIndexAllocation || EntryType == kAttrData)
                                          : EntryType == TypeCode;
}

// The first attribute of the type in the record, or after pAfter; for the
// index allocation the first data attribute when there is none.
PATTRIBUTE_RECORD_HEADER FindByRule(ULONG TypeCode, BYTE* pRecord, PATTRIBUTE_RECORD_HEADER pAfter,
                                    ULONG ulAfterIndex) {
  const auto uBytesPerFRS = static_cast<ULONG>(VolData.BytesPerFRS);
  const ULONG types[2] = {TypeCode, kAttrData};
  const int tries = TypeCode == kAttrIndexAllocation ? 2 : 1;
  for (int t = 0; t < tries; ++t) {
    PATTRIBUTE_RECORD_HEADER pAttribute = pAfter;
    ULONG ulIndex = ulAfterIndex;
    BOOL bFound = pAfter == nullptr ? FindAttribute(types[t], pRecord, &pAttribute, uBytesPerFRS, &ulIndex)
                                    : FindNextAttribute(types[t], pRecord, &pAttribute, uBytesPerFRS, &ulIndex);
    if (bFound) return pAttribute;
  }
  return nullptr;
}

LONGLONG RealClusters(const EXTENT_LIST* pList, LONGLONG llEntries) {
  LONGLONG llClusters = 0;
  for (LONGLONG i = 0; i < llEntries; ++i) {
    if (pList[i].StartingLcn >= 0) llClusters += pList[i].ClusterCount;
  }
  return llClusters;
}

// Appends the record numbers of the matching entries between pEntry and pEnd
// to the array; FALSE when the array is full.
BOOL CollectRecordNumbers(const BYTE* pEntry, const BYTE* pEnd, ULONG TypeCode, LONGLONG* pNumbers,
                          LONGLONG llCapacity, LONGLONG* pCount) {
  for (const ATTRIBUTE_LIST_ENTRY* e = ListEntryAt(pEntry, pEnd); e != nullptr;
       e = ListEntryAt(NextListEntry(e), pEnd)) {
    if (!Matches(e->AttributeTypeCode, TypeCode)) continue;
    if (*pCount >= llCapacity) return FALSE;
    pNumbers[(*pCount)++] = SegmentNumber(e->SegmentReference);
  }
  return TRUE;
}

}  // namespace

BOOL GetHugeFileExtentList(const ATTRIBUTE_RECORD_HEADER* pAttributeList, ULONG TypeCode) {
  const BYTE* pEntries = ResidentValue(pAttributeList);
  const BYTE* pEnd = pEntries + pAttributeList->Form.Resident.ValueLength;
  LONGLONG llMatches = 0;
  for (const ATTRIBUTE_LIST_ENTRY* e = ListEntryAt(pEntries, pEnd); e != nullptr;
       e = ListEntryAt(NextListEntry(e), pEnd)) {
    if (Matches(e->AttributeTypeCode, TypeCode)) ++llMatches;
  }
  HANDLE hNumbers = nullptr;
  LONGLONG* pNumbers = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(llMatches * sizeof(LONGLONG)), &hNumbers, &pNumbers)) {
    REPORT_EF();
    return FALSE;
  }
  LONGLONG llCount = 0;
  CollectRecordNumbers(pEntries, pEnd, TypeCode, pNumbers, llMatches, &llCount);
  BOOL bResult = GetExtentListFromMultipleFileRecords(pNumbers, llCount, TypeCode);
  GlobalFree(hNumbers);
  return bResult;
}

BOOL GetMegaFileExtentList(const ATTRIBUTE_RECORD_HEADER* pAttributeList, ULONG TypeCode) {
  const LONGLONG llValid = pAttributeList->Form.Nonresident.ValidDataLength;
  LONGLONG llCounted = 0;
  VolData.NumberOfExtents = GetExtentCount(pAttributeList, &llCounted, llValid, &VolData.NumberOfClusters);
  if (VolData.NumberOfExtents == 0) return TRUE;
  if (!ExpandExtentListIfNeeded(VolData.NumberOfExtents)) {
    REPORT_EF();
    return FALSE;
  }
  // The list's own runs occupy the data list until the file's runs replace them.
  LONGLONG llRuns = 0;
  LONGLONG llLastRunEnd = 0;
  LONGLONG llDecoded = 0;
  AddToExtentList(pAttributeList, VolData.pExtentList, &llRuns, &llLastRunEnd, &llDecoded, llValid,
                  &VolData.NumberOfFragments);
  LONGLONG llClusters = 0;
  if (!SumExtentClusters(VolData.pExtentList, llRuns, &llClusters)) {
    REPORT_EF();
    return FALSE;
  }
  const LONGLONG llListBytes = llClusters * VolData.BytesPerCluster;
  const LONGLONG llCapacity = llListBytes / 32;  // the smallest entry takes 32 bytes
  HANDLE hNumbers = nullptr;
  LONGLONG* pNumbers = nullptr;
  if (llListBytes + VolData.BytesPerSector > 0xFFFFFFFFLL ||
      !AllocateMemory(static_cast<DWORD>(llCapacity * sizeof(LONGLONG)), &hNumbers, &pNumbers)) {
    REPORT_EF();
    return FALSE;
  }
  HANDLE hList = nullptr;
  BYTE* pList = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(llListBytes + VolData.BytesPerSector), &hList, &pList) ||
      !ReadExtents(VolData.pExtentList, llRuns, pList)) {
    REPORT_EF();
    if (hList != nullptr) GlobalFree(hList);
    GlobalFree(hNumbers);
    return FALSE;
  }
  // The entries end after the valid data, and never past what was read.
  const BYTE* pEnd = pList + (llValid < llListBytes ? llValid : llListBytes);
  LONGLONG llCount = 0;
  BOOL bResult = CollectRecordNumbers(pList, pEnd, TypeCode, pNumbers, llCapacity, &llCount);
  if (!bResult) {
    REPORT_EF();
  } else {
    bResult = GetExtentListFromMultipleFileRecords(pNumbers, llCount, TypeCode);
  }
  GlobalFree(hList);
  GlobalFree(hNumbers);
  return bResult;
}

BOOL GetExtentListFromMultipleFileRecords(const LONGLONG* pRecordNumbers, LONGLONG llCount, ULONG TypeCode) {
  ClearCurrentFileCounts();
  LONGLONG llTotal = 0;
  LONGLONG llNext = 0;
  LONGLONG llLastRunEnd = 0;
  LONGLONG llCounted = 0;
  LONGLONG llCountLimit = 0;
  LONGLONG llDecoded = 0;
  LONGLONG llDecodeLimit = 0;
  LONGLONG llPrevious = -1;
  // Room for a walk that starts at the first attribute and spans one record.
  HANDLE hRecord = nullptr;
  BYTE* pRecord = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(VolData.BytesPerSector + 2 * VolData.BytesPerFRS), &hRecord, &pRecord)) {
    REPORT_EF();
    ClearCurrentFileCounts();
    return FALSE;
  }
  PATTRIBUTE_RECORD_HEADER pAttribute = nullptr;
  LONGLONG llUnusedClusters = 0;
  for (LONGLONG i = 0; i < llCount; ++i) {
    const LONGLONG llRecord = pRecordNumbers[i];
    if (llRecord != llPrevious) {
      LONGLONG llReturned = llRecord;
      if (!GetInUseFrs(VolData.hVolume, &llReturned, pRecord, static_cast<ULONG>(VolData.BytesPerFRS)) ||
          llReturned != llRecord) {
        REPORT_EF();
        GlobalFree(hRecord);
        ClearCurrentFileCounts();
        return FALSE;
      }
      llPrevious = llRecord;
      pAttribute = FindByRule(TypeCode, pRecord, nullptr, 0);
      if (pAttribute == nullptr) {
        REPORT_EF();
        GlobalFree(hRecord);
        ClearCurrentFileCounts();
        return FALSE;
      }
    } else {
      pAttribute = pAttribute == nullptr ? nullptr : FindByRule(TypeCode, pRecord, pAttribute, 0);
    }
    while (pAttribute != nullptr && pAttribute->FormCode == RESIDENT_FORM) {
      pAttribute = FindByRule(TypeCode, pRecord, pAttribute, 0);
    }
    if (pAttribute == nullptr) continue;
    if (i == 0) {
      VolData.FileSize = pAttribute->Form.Nonresident.FileSize;
      llCountLimit = llDecodeLimit = pAttribute->Form.Nonresident.AllocatedLength;
    }
    const LONGLONG llRuns = GetExtentCount(pAttribute, &llCounted, llCountLimit, &llUnusedClusters);
    if (llRuns == 0) continue;
    llTotal += llRuns;
    if (!ExpandExtentListIfNeeded(llTotal)) {
      REPORT_EF();
      GlobalFree(hRecord);
      ClearCurrentFileCounts();
      return FALSE;
    }
    AddToExtentList(pAttribute, VolData.pExtentList, &llNext, &llLastRunEnd, &llDecoded, llDecodeLimit,
                    &VolData.NumberOfFragments);
  }
  // Counts of what was decoded: the counting pass does not count holes
  // against its limit and may run on into the runs of a further stream.
  VolData.NumberOfExtents = llNext;
  VolData.NumberOfClusters = RealClusters(VolData.pExtentList, llNext);
  GlobalFree(hRecord);
  return TRUE;
}
