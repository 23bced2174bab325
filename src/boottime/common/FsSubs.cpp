// File-system detection and the extent-list utilities of the current file.
#include "FsSubs.h"

#include <algorithm>

#include "Messages.h"
#include "RuntimeMessages.h"
#include "StringTable.h"
#include "ntfsctl.h"

namespace {

constexpr DWORD kAttributeRecordBytes = 272;
constexpr ULONG kAttributeQueryLength = 66;
constexpr LONGLONG kNoClusters = -1;

// The counted name equals the text exactly: "FAT" is not "FAT32".
bool NameIs(const WCHAR* pName, size_t length, LPCWSTR text) {
  return wcslen(text) == length && wcsncmp(pName, text, length) == 0;
}

ULONG FileSystemCode(const FILE_FS_ATTRIBUTE_INFORMATION* pInfo) {
  const size_t maxLength = (kAttributeQueryLength - FILE_FS_ATTRIBUTE_INFORMATION_HEADER) / sizeof(WCHAR);
  const size_t length = std::min<size_t>(pInfo->FileSystemNameLength / sizeof(WCHAR), maxLength);
  const WCHAR* pName = pInfo->FileSystemName;
  if (NameIs(pName, length, u"NTFS")) return FS_NTFS;
  if (NameIs(pName, length, u"FAT")) return FS_FAT;
  if (NameIs(pName, length, u"FAT32")) return FS_FAT32;
  return FS_UNKNOWN;
}

// The volume is refused when it cannot be opened; the FAT program tells the
// operator why first.
void ShowVolumeBusy() {
#ifdef BOOT_FAT
  for (ULONG id = MSG_VOLUME_BUSY_NOTE_FIRST; id <= MSG_VOLUME_BUSY_NOTE_LAST; ++id) ShowDiag(GetString(id));
#endif
}

bool Occupies(const EXTENT_LIST& extent) { return extent.StartingLcn != kNoClusters; }

bool InMftZone(LONGLONG Lcn) { return Lcn >= VolData.MftZoneStart && Lcn < VolData.MftZoneEnd; }

// Index of the first extent that occupies clusters, or NumberOfExtents.
LONGLONG FirstOccupyingExtent() {
  LONGLONG i = 0;
  while (i < VolData.NumberOfExtents && !Occupies(VolData.pExtentList[i])) ++i;
  return i;
}

}  // namespace

BOOL GetFileSystem(WCHAR DriveLetter, ULONG* pFileSystem) {
  HANDLE hInfo = nullptr;
  FILE_FS_ATTRIBUTE_INFORMATION* pInfo = nullptr;
  if (!AllocateMemory(kAttributeRecordBytes, &hInfo, &pInfo)) {
    REPORT_EF();
    if (hInfo != nullptr) GlobalFree(hInfo);
    return FALSE;
  }
  WCHAR cVolume[16];
  swprintf(cVolume, u"\\\\.\\%c:", DriveLetter);
  const DWORD dwShare = kFatProgram ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE hVolume = CreateFile(cVolume, GENERIC_READ, dwShare, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hVolume == INVALID_HANDLE_VALUE) {
    ShowVolumeBusy();
    REPORT_EF();
    GlobalFree(hInfo);
    return FALSE;
  }
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status =
      NtQueryVolumeInformationFile(hVolume, &iosb, pInfo, kAttributeQueryLength, FileFsAttributeInformation);
  CloseHandle(hVolume);
  if (status < 0) {
    REPORT_EF();
    GlobalFree(hInfo);
    return FALSE;
  }
  *pFileSystem = FileSystemCode(pInfo);
  GlobalFree(hInfo);
  return TRUE;
}

BOOL CollapseExtentList() {
  if (VolData.NumberOfExtents <= 0) return TRUE;
  EXTENT_LIST* pExtents = VolData.pExtentList;

  // Merge in one pass, comparing each entry with its predecessor as it stood
  // before the pass. An extent without clusters never merges: its start of
  // -1 plus its length says nothing about where the next extent lies.
  LONGLONG WriteIndex = 1;
  EXTENT_LIST Previous = pExtents[0];
  for (LONGLONG k = 1; k < VolData.NumberOfExtents; ++k) {
    const EXTENT_LIST Current = pExtents[k];
    if (Occupies(Previous) && Occupies(Current) &&
        Previous.StartingLcn + Previous.ClusterCount == Current.StartingLcn) {
      pExtents[WriteIndex - 1].ClusterCount += Current.ClusterCount;
    } else {
      pExtents[WriteIndex].StartingLcn = Current.StartingLcn;
      pExtents[WriteIndex].ClusterCount = Current.ClusterCount;
      ++WriteIndex;
    }
    Previous = Current;
  }
  if (WriteIndex != VolData.NumberOfExtents) VolData.NumberOfExtents = WriteIndex;

  // Fragments: extents with clusters that do not continue the previous such extent.
  VolData.NumberOfFragments = 1;
  LONGLONG Last = FirstOccupyingExtent();
  for (LONGLONG k = Last + 1; k < VolData.NumberOfExtents; ++k) {
    if (!Occupies(pExtents[k])) continue;
    if (pExtents[Last].StartingLcn + pExtents[Last].ClusterCount != pExtents[k].StartingLcn) {
      ++VolData.NumberOfFragments;
    }
    Last = k;
  }
  VolData.bFragmented = VolData.NumberOfFragments >= 2 ? TRUE : FALSE;

  if (!GetLowestStartingLcn(&VolData.StartingLcn)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

BOOL GetLowestStartingLcn(LONGLONG* pStartingLcn) {
  const LONGLONG First = FirstOccupyingExtent();
  if (First >= VolData.NumberOfExtents) {
    *pStartingLcn = 0;
    return TRUE;
  }
  LONGLONG Lowest = VolData.pExtentList[First].StartingLcn;
  if (VolData.NumberOfFragments > 1) {
    for (LONGLONG k = First + 1; k < VolData.NumberOfExtents; ++k) {
      const EXTENT_LIST& extent = VolData.pExtentList[k];
      if (!Occupies(extent)) continue;
      const bool bCandidate = extent.StartingLcn < Lowest || InMftZone(Lowest);
      if (bCandidate && !InMftZone(extent.StartingLcn)) Lowest = extent.StartingLcn;
    }
  }
  *pStartingLcn = Lowest;
  return TRUE;
}
