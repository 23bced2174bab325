// File names and full paths. The MFT keeps only each file's own name and its
// parent directory; the path is built by climbing the parents to the root,
// through the path cache, and for files of the directory of the previous
// file by replacing the last component.
#include "offnsubs.h"

#include <algorithm>
#include <cstring>

#include "RecordWalk.h"

LONGLONG LastPathFrs = 0;

namespace {

// A long name, alone or also valid as the short one, or a name without a
// short form; a short-only name is passed over. The name must lie inside
// the attribute.
const FILE_NAME* AcceptableName(const ATTRIBUTE_RECORD_HEADER* pAttribute) {
  if (pAttribute->FormCode != RESIDENT_FORM) return nullptr;
  const auto* pName = reinterpret_cast<const FILE_NAME*>(ResidentValue(pAttribute));
  const ULONG ulLength = pAttribute->Form.Resident.ValueLength;
  if (ulLength < kFileNameHeaderBytes || ulLength < kFileNameHeaderBytes + 2u * pName->FileNameLength) return nullptr;
  return (pName->Flags & FILE_NAME_NTFS) != 0 || pName->Flags == 0 ? pName : nullptr;
}

// The first acceptable name among the record's file name attributes, or
// null; *pbAny tells whether the record has a file name attribute at all.
const FILE_NAME* NameInRecord(BYTE* pRecord, bool* pbAny) {
  const auto uBytesPerFRS = static_cast<ULONG>(VolData.BytesPerFRS);
  PATTRIBUTE_RECORD_HEADER pAttribute = nullptr;
  ULONG ulIndex = 0;
  *pbAny = FindAttribute(kAttrFileName, pRecord, &pAttribute, uBytesPerFRS, &ulIndex) != FALSE;
  if (!*pbAny) return nullptr;
  const FILE_NAME* pName = AcceptableName(pAttribute);
  while (pName == nullptr) {
    if (!FindNextAttribute(kAttrFileName, pRecord, &pAttribute, uBytesPerFRS, &ulIndex)) return nullptr;
    pName = AcceptableName(pAttribute);
  }
  return pName;
}

// Frees what GetNameFromFileRecord took.
struct NameBuffers {
  HANDLE hEntries = nullptr;
  HANDLE hRecord = nullptr;
  ~NameBuffers() {
    if (hEntries != nullptr) GlobalFree(hEntries);
    if (hRecord != nullptr) GlobalFree(hRecord);
  }
};

// The name of a file whose attributes span several records: the first
// acceptable one in list order. Running out of entries is not reported.
const FILE_NAME* NameThroughList(const ATTRIBUTE_RECORD_HEADER* pList, NameBuffers& buffers) {
  const BYTE* pEntries = nullptr;
  const BYTE* pEnd = nullptr;
  if (pList->FormCode == RESIDENT_FORM) {
    pEntries = ResidentValue(pList);
    pEnd = pEntries + pList->Form.Resident.ValueLength;
  } else {
    BYTE* pLoaded = nullptr;
    if (!LoadExtentDataToMem(pList, &buffers.hEntries, &pLoaded)) {
      REPORT_EF();
      return nullptr;
    }
    const LONGLONG llLoaded = static_cast<LONGLONG>(GlobalSize(buffers.hEntries)) - VolData.BytesPerSector;
    pEntries = pLoaded;
    pEnd = pLoaded + std::min(pList->Form.Nonresident.ValidDataLength, llLoaded);
  }
  const BYTE* pMftBitmap = static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap));
  GlobalUnlock(VolData.hMftBitmap);
  BYTE* pRecord = nullptr;
  if (pMftBitmap == nullptr ||
      !AllocateMemory(static_cast<DWORD>(VolData.BytesPerSector + 2 * VolData.BytesPerFRS), &buffers.hRecord,
                      &pRecord)) {
    REPORT_EF();
    return nullptr;
  }
  for (const ATTRIBUTE_LIST_ENTRY* e = ListEntryAt(pEntries, pEnd); e != nullptr && e->AttributeTypeCode != kAttrEnd;
       e = ListEntryAt(NextListEntry(e), pEnd)) {
    if (e->AttributeTypeCode != kAttrFileName) continue;
    const LONGLONG llRecord = SegmentNumber(e->SegmentReference);
    LONGLONG llReturned = llRecord;
    if (!GetFrs(&llReturned, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, pRecord) ||
        llReturned != llRecord) {
      REPORT_EF();
      return nullptr;
    }
    bool bAny = false;
    const FILE_NAME* pName = NameInRecord(pRecord, &bAny);
    if (!bAny) {
      REPORT_EF();
      return nullptr;
    }
    if (pName != nullptr) return pName;
  }
  return nullptr;
}

// Puts text in front of cFileName; FALSE when the result would not fit.
bool Prepend(LPCWSTR pText) {
  const size_t length = wcslen(pText);
  const size_t current = wcslen(VolData.cFileName);
  if (length + current + 1 > kFileNameText) return false;
  std::memmove(VolData.cFileName + length, VolData.cFileName, (current + 1) * sizeof(WCHAR));
  std::memcpy(VolData.cFileName, pText, length * sizeof(WCHAR));
  return true;
}

// One component more at the front: a backslash and the name.
bool PrependComponent(LPCWSTR pName) { return Prepend(pName) && Prepend(u"\\"); }

// Climbs from the parent of the current file to the root, putting each
// directory's name in front of the path.
BOOL ClimbToRoot(LONGLONG llParent) {
  const BYTE* pMftBitmap = static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap));
  GlobalUnlock(VolData.hMftBitmap);
  HANDLE hRecord = nullptr;
  BYTE* pRecord = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(VolData.BytesPerSector + 2 * VolData.BytesPerFRS), &hRecord, &pRecord)) {
    REPORT_EF();
    return FALSE;
  }
  BOOL bResult = TRUE;
  while (bResult && llParent != kRootDirectoryRecord) {
    const LONGLONG llDirectory = llParent;
    if (!PathDataInCache(llDirectory, VolData.cFileNameTemp, &llParent)) {
      LONGLONG llReturned = llDirectory;
      bResult = GetFrs(&llReturned, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, pRecord) &&
                llReturned == llDirectory && GetNameFromFileRecord(pRecord, VolData.cFileNameTemp, &llParent);
      if (!bResult) {
        REPORT_EF();
        break;
      }
      InsertDataIntoCache(llDirectory, llParent, VolData.cFileNameTemp);
    }
    // A damaged parent chain that loops ends here too, when the path is full.
    if (!PrependComponent(VolData.cFileNameTemp)) {
      REPORT_EF();
      bResult = FALSE;
    }
  }
  GlobalFree(hRecord);
  return bResult;
}

BOOL BuildPath() {
  if (GlobalLock(VolData.hMftBitmap) == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  GlobalUnlock(VolData.hMftBitmap);
  LONGLONG llParent = 0;
  if (!GetNameFromFileRecord(VolData.pFileRecord, VolData.cFileNameTemp, &llParent)) {
    REPORT_EF();
    return FALSE;
  }
  if (llParent == LastPathFrs && VolData.cFileName[0] != 0) {
    WCHAR* pSlash = wcsrchr(VolData.cFileName, u'\\');
    if (pSlash == nullptr ||
        static_cast<size_t>(pSlash + 1 - VolData.cFileName) + wcslen(VolData.cFileNameTemp) + 1 > kFileNameText) {
      REPORT_EF();
      return FALSE;
    }
    wcscpy(pSlash + 1, VolData.cFileNameTemp);
    return TRUE;
  }
  LastPathFrs = llParent;
  VolData.cFileName[0] = 0;
  if (!PrependComponent(VolData.cFileNameTemp)) {
    REPORT_EF();
    return FALSE;
  }
  if (llParent != kRootDirectoryRecord && !ClimbToRoot(llParent)) return FALSE;
  if (!Prepend(VolData.cDrive)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL GetNameFromFileRecord(PVOID pFrs, WCHAR* pName, LONGLONG* pParentFrn) {
  if (pFrs == nullptr) return FALSE;
  auto* pRecord = static_cast<BYTE*>(pFrs);
  NameBuffers buffers;
  PATTRIBUTE_RECORD_HEADER pList = nullptr;
  ULONG ulIndex = 0;
  const FILE_NAME* pFound = nullptr;
  if (!FindAttribute(kAttrAttributeList, pRecord, &pList, static_cast<ULONG>(VolData.BytesPerFRS), &ulIndex)) {
    bool bAny = false;
    pFound = NameInRecord(pRecord, &bAny);
    if (pFound == nullptr) {
      REPORT_EF();
      return FALSE;
    }
  } else {
    pFound = NameThroughList(pList, buffers);
    if (pFound == nullptr) return FALSE;
  }
  if (pName != nullptr) {
    if (pFound->FileNameLength == 0) {
      REPORT_EF();
      return FALSE;
    }
    std::memcpy(pName, pFound->FileName, pFound->FileNameLength * sizeof(WCHAR));
    pName[pFound->FileNameLength] = 0;
  }
  *pParentFrn = SegmentNumber(pFound->ParentDirectory);
  return TRUE;
}

BOOL ManualGetNtfsFilePath() {
  if (BuildPath()) return TRUE;
  // A half-built path must not serve the next file of the same directory.
  VolData.cFileName[0] = 0;
  LastPathFrs = -1;
  return FALSE;
}

BOOL IsDirectory() {
  const auto* header = reinterpret_cast<const FILE_RECORD_SEGMENT_HEADER*>(VolData.pFileRecord);
  if ((header->Flags & FILE_FILE_NAME_INDEX_PRESENT) == 0) return FALSE;
  VolData.bDirectory = TRUE;
  return TRUE;
}
