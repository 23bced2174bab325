// The manual builder: the current file's data list (every non-resident data
// and index allocation attribute) and attribute list (every other listed
// non-resident attribute), read through GetFrs, each extent tagged with the
// record, type and instance of the attribute that maps it. The move engine
// finds the mapping pairs it must rewrite through those tags.
#include <algorithm>
#include <cstring>

#include "DamagedRecords.h"
#include "ReadExtents.h"
#include "RecordWalk.h"
#include "ntfssubs.h"

namespace {

// Size in WCHARs of each dump line.
constexpr size_t kDumpLine = 600;
// The length is checked before each three-character byte is appended, so a line ends at most at
// 509 characters plus "..." and the terminator, well under kDumpLine.
constexpr size_t kDumpLimit = 506;  // longer dump lines end in "..."

// One of the two lists of the current file, as fields of VolData.
struct ListFields {
  HANDLE* phList;
  EXTENT_LIST** ppList;
  LONGLONG* pEntries;
  LONGLONG* pCapacity;
  LONGLONG* pClusters;
};

// The data list: its capacity is MaxFileExtents and its cluster total is NumberOfClusters.
ListFields DataList() {
  return {&VolData.hExtentList, &VolData.pExtentList, &VolData.NumberOfExtents, &VolData.MaxFileExtents,
          &VolData.NumberOfClusters};
}

ListFields AttribList() {
  return {&VolData.hAttribExtentList, &VolData.pAttribExtentList, &VolData.NumberAttribExtents,
          &VolData.MaxAttribExtents, &VolData.NumberAttribClusters};
}

// Types whose non-resident runs go to the attribute list. Data and index allocation are taken
// first in ExtractAttribute, and every other type is ignored.
bool IsListedAttributeType(ULONG TypeCode) {
  switch (TypeCode) {
    case kAttrStandardInformation:
    case kAttrAttributeList:
    case kAttrFileName:
    case kAttrVolumeVersion:
    case kAttrSecurityDescriptor:
    case kAttrVolumeName:
    case kAttrVolumeInformation:
    case kAttrIndexRoot:
    case kAttrBitmap:
    case kAttrSymbolicLink:
    case kAttrEaInformation:
    case kAttrEa:
    case kAttrFirstUserDefined:
      return true;
    default:
      return false;
  }
}

// Appends the attribute's runs to a list, tagged with their origin. The list
// grows to the exact need plus the spare entry the move engine ends it with;
// it never shrinks below the block it already has.
BOOL AppendRuns(const ATTRIBUTE_RECORD_HEADER* pAttribute, LONGLONG FileRecordNumber, ULONG Instance,
                const ListFields& list, LONGLONG llDecodeLimit) {
  LONGLONG llCounted = 0;
  // Besides counting runs, this adds the attribute's non-sparse clusters to the list's cluster
  // total, before any growth can fail.
  const LONGLONG llRuns = GetExtentCount(pAttribute, &llCounted, kNoByteLimit, list.pClusters);
  // Keeps one entry spare. For example, with 10 entries and 5 new runs, a capacity of 16 needs no
  // growth (15 > 15 is false), but a capacity of 15 grows to 16 entries.
  if (*list.pEntries + llRuns > *list.pCapacity - 1) {
    LONGLONG llBytes = (*list.pEntries + llRuns + 1) * static_cast<LONGLONG>(sizeof(EXTENT_LIST));
    llBytes = std::max<LONGLONG>(llBytes, GlobalSize(*list.phList));
    // AllocateMemory takes a DWORD, so a list over 4 GiB is refused.
    if (llBytes > 0xFFFFFFFFLL || !AllocateMemory(static_cast<DWORD>(llBytes), list.phList, list.ppList)) {
      REPORT_EF();
      return FALSE;
    }
    *list.pCapacity = llBytes / static_cast<LONGLONG>(sizeof(EXTENT_LIST));
  }
  LONGLONG llNext = *list.pEntries;
  LONGLONG llLastRunEnd = 0;
  LONGLONG llDecoded = 0;
  LONGLONG llFragments = 0;
  // Writes new entries from the old end onward. The fragment count is discarded here; CheckFragged
  // computes fragmentation later.
  AddToExtentList(pAttribute, *list.ppList, &llNext, &llLastRunEnd, &llDecoded, llDecodeLimit, &llFragments);
  for (LONGLONG i = *list.pEntries; i < llNext; ++i) {
    EXTENT_LIST& entry = (*list.ppList)[i];
    entry.Frn = FileRecordNumber;
    entry.Instance = Instance;
    entry.TypeCode = pAttribute->TypeCode;
    // OriginalLcn keeps the decoded start. MappingPairsMatchList later requires it to still equal
    // the record's runs.
    entry.OriginalLcn = entry.StartingLcn;
  }
  *list.pEntries = llNext;
  return TRUE;
}

void FormatDump(const ATTRIBUTE_RECORD_HEADER* pAttribute, LPCWSTR pTitle, WCHAR (&cLine1)[kDumpLine],
                WCHAR (&cLine2)[kDumpLine]) {
  const bool bResident = pAttribute->FormCode == RESIDENT_FORM;
  swprintf(cLine1, u"%s%s%s", pTitle, GetAttribName(pAttribute->TypeCode, TRUE),
           bResident ? u" Resident Form " : u" Non-Resident Form ");
  cLine2[0] = 0;
  if (bResident) return;
  swprintf(cLine2, u"     AllocatedLength = 0x%08lx bytes Mappingpairs =",
           static_cast<ULONG>(pAttribute->Form.Nonresident.AllocatedLength));
  const BYTE* p = reinterpret_cast<const BYTE*>(pAttribute) + pAttribute->Form.Nonresident.MappingPairsOffset;
  // Stops at the terminating zero byte or at the attribute's end.
  for (const BYTE* pEnd = AttributeEnd(pAttribute); p < pEnd && *p != 0; ++p) {
    size_t length = wcslen(cLine2);
    if (length > kDumpLimit) {
      wcscat(cLine2, u"...");
      break;
    }
    // The count passed is the room left in the line.
    _snwprintf(cLine2 + length, kDumpLine - length, u" %02lx", *p);
  }
}

void ResetManualFields() {
  ClearCurrentFileFigures();
  VolData.NumberOfFileRecords = 0;
  EXTENT_LIST& first = VolData.pExtentList[0];
  // Zeroes the first entry so that an empty list reads as zero.
  first.Frn = first.OriginalLcn = first.ClusterCount = first.StartingLcn = 0;
  first.TypeCode = 0;
  VolData.NumberAttribClusters = 0;
  VolData.NumberAttribExtents = 0;
  VolData.NumberAttribFragments = 0;
  VolData.AttribStartingLcn = 0;
  VolData.bAttribFragmented = FALSE;
}

}  // namespace

BOOL ExtractAttribute(const ATTRIBUTE_RECORD_HEADER* pFirstAttribute, LONGLONG FileRecordNumber, ULONG Instance,
                      LPCWSTR pTitle) {
  if (pFirstAttribute == nullptr) return FALSE;
  // The walk is bounded to one record's length from the first attribute.
  const BYTE* pLimit = reinterpret_cast<const BYTE*>(pFirstAttribute) + VolData.BytesPerFRS;
  const ATTRIBUTE_RECORD_HEADER* a = AttributeAt(reinterpret_cast<const BYTE*>(pFirstAttribute), pLimit);
  while (a != nullptr && a->Instance != Instance) a = AttributeAt(AttributeEnd(a), pLimit);
  if (a == nullptr) return FALSE;

  // Dumps only above log level 8. The lines are formatted before the runs are appended and shown
  // after.
  const bool bDump = lLogLevel > 8;
  WCHAR cLine1[kDumpLine];
  WCHAR cLine2[kDumpLine];
  if (bDump) FormatDump(a, pTitle, cLine1, cLine2);
  // Resident attributes and unlisted types add nothing, yet still return TRUE.
  if (a->FormCode == NONRESIDENT_FORM) {
    if (a->TypeCode == kAttrData || a->TypeCode == kAttrIndexAllocation) {
      if (!AppendRuns(a, FileRecordNumber, Instance, DataList(), kNoByteLimit)) return FALSE;
    } else if (IsListedAttributeType(a->TypeCode)) {
      // Decoding of these runs stops once the attribute's AllocatedLength in bytes is reached.
      if (!AppendRuns(a, FileRecordNumber, Instance, AttribList(), a->Form.Nonresident.AllocatedLength)) return FALSE;
    }
  }
  if (bDump) {
    wcscat(cLine1, u"\n");
    ShowDiag(cLine1);
    if (cLine2[0] != 0) {
      wcscat(cLine2, u"\n");
      ShowDiag(cLine2);
    }
  }
  return TRUE;
}

BOOL ExtractMultipleFRSAttributes(const BYTE* pFirstEntry, const BYTE* pEntriesEnd, const BYTE* pMftBitmap) {
  // Room for a walk that starts at the first attribute and spans one record.
  HANDLE hRecord = nullptr;
  BYTE* pRecord = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(VolData.BytesPerSector + 2 * VolData.BytesPerFRS), &hRecord, &pRecord)) {
    return FALSE;
  }
  // The first pass only counts the entries. An empty attribute list fails the whole file.
  VolData.NumberOfFileRecords = 0;
  for (const ATTRIBUTE_LIST_ENTRY* e = ListEntryAt(pFirstEntry, pEntriesEnd); e != nullptr;
       e = ListEntryAt(NextListEntry(e), pEntriesEnd)) {
    ++VolData.NumberOfFileRecords;
  }
  BOOL bResult = VolData.NumberOfFileRecords > 0 ? TRUE : FALSE;
  // Starting at -1 makes the first entry read its record. Later entries naming the same record
  // reuse the loaded buffer.
  LONGLONG llPrevious = -1;
  for (const ATTRIBUTE_LIST_ENTRY* e = ListEntryAt(pFirstEntry, pEntriesEnd); bResult && e != nullptr;
       e = ListEntryAt(NextListEntry(e), pEntriesEnd)) {
    const LONGLONG llRecord = SegmentNumber(e->SegmentReference);
    if (llRecord != llPrevious) {
      // A listed record that is not in use is a damaged list: the next
      // record in use belongs to another file.
      LONGLONG llReturned = llRecord;
      bResult = GetFrs(&llReturned, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, pRecord) &&
                llReturned == llRecord;
      llPrevious = llRecord;
    }
    const ATTRIBUTE_RECORD_HEADER* pFirst = bResult ? FirstAttributeOf(pRecord, VolData.BytesPerFRS) : nullptr;
    // Any failure turns bResult FALSE, which ends the loop through its condition.
    bResult = pFirst != nullptr && ExtractAttribute(pFirst, llRecord, e->Instance, u"Attribute List Data - ");
  }
  // The record buffer is freed on every path after it was allocated.
  GlobalFree(hRecord);
  return bResult;
}

// Reads an attribute's whole content into a new block, which the caller frees. For example, 3
// clusters of 4096 bytes with 512-byte sectors gives 12800 bytes.
BOOL LoadExtentDataToMem(const ATTRIBUTE_RECORD_HEADER* pAttribute, HANDLE* phData, BYTE** ppData) {
  LONGLONG llCounted = 0;
  LONGLONG llUnused = 0;
  const LONGLONG llRuns = GetExtentCount(pAttribute, &llCounted, kNoByteLimit, &llUnused);
  HANDLE hRuns = nullptr;
  EXTENT_LIST* pRuns = nullptr;
  // An attribute with no runs fails before anything is allocated.
  if (llRuns == 0 || !AllocateMemory(static_cast<DWORD>(llRuns * sizeof(EXTENT_LIST)), &hRuns, &pRuns)) return FALSE;
  LONGLONG llNext = 0;
  LONGLONG llLastRunEnd = 0;
  LONGLONG llDecoded = 0;
  LONGLONG llFragments = 0;
  AddToExtentList(pAttribute, pRuns, &llNext, &llLastRunEnd, &llDecoded, kNoByteLimit, &llFragments);
  LONGLONG llClusters = 0;
  BOOL bResult = SumExtentClusters(pRuns, llNext, &llClusters);
  const LONGLONG llBytes = llClusters * VolData.BytesPerCluster + VolData.BytesPerSector;
  bResult = bResult && llBytes <= 0xFFFFFFFFLL && AllocateMemory(static_cast<DWORD>(llBytes), phData, ppData);
  // On a failed read the data block is freed and both outputs are nulled, so the caller has
  // nothing to free. The run list is freed in every case.
  if (bResult && !ReadExtents(pRuns, llNext, *ppData)) {
    GlobalFree(*phData);
    *phData = nullptr;
    *ppData = nullptr;
    bResult = FALSE;
  }
  GlobalFree(hRuns);
  return bResult;
}

// Sparse runs (negative StartingLcn) are skipped. Each real run that does not start where the
// previous real run ended adds a fragment. For example, runs (100,10), (110,5), (200,3) give 2
// fragments, lowest LCN 100.
BOOL CheckFragged(const EXTENT_LIST* pList, BOOL* pbFragmented, LONGLONG llEntries, LONGLONG* pFragments,
                  LONGLONG* pLowestLcn) {
  *pbFragmented = FALSE;
  *pFragments = 1;
  if (llEntries < 2) {
    // An empty list has no entry to take the start from.
    *pLowestLcn = llEntries == 1 ? pList[0].StartingLcn : 0;
    return TRUE;
  }
  LONGLONG llLowest = -1;
  const EXTENT_LIST* pPrevious = nullptr;
  for (LONGLONG i = 0; i < llEntries; ++i) {
    const EXTENT_LIST& entry = pList[i];
    if (entry.StartingLcn < 0) continue;
    if (pPrevious == nullptr) {
      llLowest = entry.StartingLcn;
    } else {
      llLowest = std::min(llLowest, entry.StartingLcn);
      if (pPrevious->StartingLcn + pPrevious->ClusterCount != entry.StartingLcn) {
        *pbFragmented = TRUE;
        ++*pFragments;
      }
    }
    pPrevious = &entry;
  }
  *pLowestLcn = llLowest;
  return TRUE;
}

BOOL ManualGetExtentList(ULONG TypeCode) {
  const BYTE* pMftBitmap = static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap));
  if (pMftBitmap == nullptr || VolData.pExtentList == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  GlobalUnlock(VolData.hMftBitmap);
  ResetManualFields();

  // Only TypeCode 0 reads the record. Otherwise the record already in VolData.pFileRecord is used
  // as it stands.
  if (TypeCode == 0) {
    LONGLONG llRecord = VolData.FileRecordNumber;
    // At the MFT's end GetFrs leaves the record buffer as it was.
    if (!GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord) ||
        llRecord >= VolData.TotalFileRecords) {
      REPORT_EF();
      return FALSE;
    }
    VolData.FileRecordNumber = llRecord;
  }
  BYTE* pRecord = VolData.pFileRecord;
  const auto uBytesPerFRS = static_cast<ULONG>(VolData.BytesPerFRS);
  const auto* header = reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(pRecord);
  if ((header->Flags & FILE_FILE_NAME_INDEX_PRESENT) != 0) VolData.bDirectory = TRUE;

  PATTRIBUTE_RECORD_HEADER pAttribute = nullptr;
  ULONG ulIndex = 0;
  if (!FindAttribute(kAttrStandardInformation, pRecord, &pAttribute, uBytesPerFRS, &ulIndex)) return FALSE;
  // The compressed flag is taken only from a resident value long enough to reach FileAttributes.
  if (pAttribute->FormCode == RESIDENT_FORM &&
      pAttribute->Form.Resident.ValueLength >= offsetof(STANDARD_INFORMATION, MaximumVersions) &&
      (reinterpret_cast<const STANDARD_INFORMATION*>(ResidentValue(pAttribute))->FileAttributes &
       FILE_ATTRIBUTE_COMPRESSED) != 0) {
    VolData.bCompressed = TRUE;
  }

  const ATTRIBUTE_RECORD_HEADER* pFirst = FirstAttributeOf(pRecord, VolData.BytesPerFRS);
  HANDLE hEntries = nullptr;
  BYTE* pEntries = nullptr;
  const BYTE* pEntriesEnd = nullptr;
  if (!FindAttribute(kAttrAttributeList, pRecord, &pAttribute, uBytesPerFRS, &ulIndex)) {
    // Without an attribute list, every instance number below NextAttributeInstance is tried.
    // Numbers with no attribute fail quietly and are skipped.
    for (ULONG k = 0; k < header->NextAttributeInstance; ++k) {
      ExtractAttribute(pFirst, VolData.FileRecordNumber, k, u"Attribute Data - ");
    }
    VolData.bLargeFile = TRUE;
  } else if (pAttribute->FormCode == NONRESIDENT_FORM) {
    // The list attribute's own runs are extracted first; its type is a listed one, so they go to
    // the attribute list.
    ExtractAttribute(pFirst, VolData.FileRecordNumber, pAttribute->Instance, u"Attribute Data - ");
    if (!LoadExtentDataToMem(pAttribute, &hEntries, &pEntries)) {
      REPORT_EF();
      return FALSE;
    }
    const LONGLONG llLoaded = static_cast<LONGLONG>(GlobalSize(hEntries)) - VolData.BytesPerSector;
    // The usable entries end at the smaller of ValidDataLength and the bytes loaded, the spare
    // sector excluded.
    pEntriesEnd = pEntries + std::min(pAttribute->Form.Nonresident.ValidDataLength, llLoaded);
    VolData.bExtremelyHugeFile = TRUE;
  } else {
    const ULONG ulLength = pAttribute->Form.Resident.ValueLength;
    if (!AllocateMemory(static_cast<DWORD>(VolData.BytesPerSector + ulLength), &hEntries, &pEntries)) {
      REPORT_EF();
      return FALSE;
    }
    // A resident list is copied into its own block, with a sector spare after it.
    std::memcpy(pEntries, ResidentValue(pAttribute), ulLength);
    pEntriesEnd = pEntries + ulLength;
    VolData.bHugeFile = TRUE;
  }
  // A list that cannot be followed to its end would leave the file half
  // described; such a file is not worked on.
  if (hEntries != nullptr && !ExtractMultipleFRSAttributes(pEntries, pEntriesEnd, pMftBitmap)) {
    REPORT_EF();
    GlobalFree(hEntries);
    return FALSE;
  }

  // A file whose runs leave the volume, or whose records hold damaged runs, is not worked on.
  if (!RunsInsideVolume(VolData.pExtentList, VolData.NumberOfExtents) ||
      !RunsInsideVolume(VolData.pAttribExtentList, VolData.NumberAttribExtents) || CurrentFileDamaged()) {
    if (hEntries != nullptr) GlobalFree(hEntries);
    return FALSE;
  }
  BOOL bResult = TRUE;
  // A file with no extents at all is small, and the other size flags are cleared.
  if (VolData.NumberOfExtents == 0 && VolData.NumberAttribExtents == 0) {
    VolData.bSmallFile = TRUE;
    VolData.bLargeFile = VolData.bHugeFile = VolData.bExtremelyHugeFile = FALSE;
  } else if (!CheckFragged(VolData.pExtentList, &VolData.bFragmented, VolData.NumberOfExtents,
                           &VolData.NumberOfFragments, &VolData.StartingLcn) ||
             (VolData.hAttribExtentList != nullptr &&
              !CheckFragged(VolData.pAttribExtentList, &VolData.bAttribFragmented, VolData.NumberAttribExtents,
                            &VolData.NumberAttribFragments, &VolData.AttribStartingLcn))) {
    REPORT_EF();
    bResult = FALSE;
  }
  // The copied or loaded list entries are freed before returning.
  if (hEntries != nullptr) GlobalFree(hEntries);
  return bResult;
}
