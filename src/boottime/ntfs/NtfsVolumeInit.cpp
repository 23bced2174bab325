// Opening and describing the NTFS volume: its geometry from the file
// system, the dirty test, the MFT and the paging-file preparation.
#include "FsSubs.h"
#include "NtfsMessages.h"
#include "PagingFileRegistry.h"
#include "RunOptions.h"
#include "StringTable.h"
#include "ntfsctl.h"
#include "ntfssubs.h"
#include "offntfs.h"

namespace {

constexpr ULONG kVolumeInformationType = 0x70;
constexpr size_t kMftWindowBytes = 65536;
constexpr ULONG kVolumeFileRecord = 3;
// The answer bits of the dirty query that refuse the volume: dirty, or
// scheduled for an upgrade check. The file system reports the upgrade check
// as VOLUME_UPGRADE_SCHEDULED; 0x4 is refused as well.
constexpr ULONG kRefusedDirtyBits = VOLUME_IS_DIRTY | VOLUME_UPGRADE_SCHEDULED | 0x4;

// A buffer whose address is raised to the next sector boundary inside its block.
BYTE* SectorAligned(BYTE* pBlock) {
  // Rounds the address up to a multiple of BytesPerSector, so it moves by at most one sector less
  // one byte and the block must be one sector larger than it needs, as in Initialize; with
  // 512-byte sectors, 0x1001 becomes 0x1200. BytesPerSector must already be set and nonzero, which
  // GetNtfsVolumeStats ensures.
  auto sector = static_cast<std::uintptr_t>(VolData.BytesPerSector);
  auto address = reinterpret_cast<std::uintptr_t>(pBlock);
  return reinterpret_cast<BYTE*>((address + sector - 1) / sector * sector);
}

// The version of the volume information attribute: major and minor bytes
// at offsets 8 and 9 of its value.
bool VolumeVersionAccepted(const BYTE* pValue) {
  // Only the major byte decides: 1 and 2 always pass, 3 only with bAcceptNtfs3. The caller has to
  // check first that the value holds at least 10 bytes.
  BYTE major = pValue[8];
  return major == 1 || major == 2 || (major == 3 && bAcceptNtfs3);
}

}  // namespace

BOOL GetNtfsVolumeStats() {
  // Set before any step can fail, so a failure before CreateFile still leaves a handle that
  // OffLineExit recognises as not open.
  VolData.hVolume = INVALID_HANDLE_VALUE;
  if (!GetFileSystem(VolData.cDrive[0], &VolData.FileSystem)) {
    REPORT_EF();
    return FALSE;
  }
  if (VolData.FileSystem != FS_NTFS) {
    WCHAR cText[256];
    WCHAR cTitle[256];
    FormatMessage(0, GetString(cText, 256, kNoStringResource, nullptr), 0, 0, cText, 256, nullptr);
    FormatMessage(0, GetString(cTitle, 256, kNoStringResource, nullptr), 0, 0, cTitle, 256, nullptr);
    RemoteMessageBox(cText, cTitle);
    return FALSE;
  }
  WCHAR cVolume[16];
  swprintf(cVolume, u"\\\\.\\%c:", VolData.cDrive[0]);
  // The handle is opened without buffering, so reads through it need sector-aligned buffers, which
  // is why the MFT buffer goes through SectorAligned.
  VolData.hVolume = CreateFile(cVolume, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  if (VolData.hVolume == INVALID_HANDLE_VALUE) {
    REPORT_EF();
    return FALSE;
  }
  NTFS_VOLUME_DATA_BUFFER data{};
  DWORD returned = 0;
  if (!BRDeviceIoControl(VolData.hVolume, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof data, &returned,
                         nullptr)) {
    REPORT_EF();
    return FALSE;
  }
  VolData.MftStartLcn = data.MftStartLcn.QuadPart;
  VolData.Mft2StartLcn = data.Mft2StartLcn.QuadPart;
  VolData.BytesPerSector = data.BytesPerSector;
  VolData.BytesPerCluster = data.BytesPerCluster;
  VolData.BytesPerFRS = data.BytesPerFileRecordSegment;
  VolData.ClustersPerFRS = data.ClustersPerFileRecordSegment;
  VolData.TotalClusters = data.TotalClusters.QuadPart;
  VolData.MftZoneStart = data.MftZoneStart.QuadPart;
  VolData.MftZoneEnd = data.MftZoneEnd.QuadPart;
  const LONGLONG llFreeClusters = data.FreeClusters.QuadPart;
  const LONGLONG llMftValidDataLength = data.MftValidDataLength.QuadPart;
  // A zero here would make the divisions below fail, so the volume is refused before any of them
  // runs.
  if (VolData.BytesPerSector == 0 || VolData.BytesPerFRS == 0 || VolData.BytesPerCluster == 0) {
    REPORT_EF();
    return FALSE;
  }
  // The smallest shift with 2^shift at least eight times the cluster size: 4096-byte clusters give
  // 32768, a shift of 15.
  VolData.BytesPerClusterx8shift = 0;
  while ((1LL << VolData.BytesPerClusterx8shift) < VolData.BytesPerCluster * 8) ++VolData.BytesPerClusterx8shift;

  // Clamps the reported zone into the volume: the start is not past the last cluster, and the end
  // is neither before the start nor past the last cluster.
  const LONGLONG llLastCluster = VolData.TotalClusters - 1;
  if (VolData.MftZoneStart > llLastCluster) VolData.MftZoneStart = llLastCluster;
  if (VolData.MftZoneEnd < VolData.MftZoneStart) VolData.MftZoneEnd = VolData.MftZoneStart;
  if (VolData.MftZoneEnd > llLastCluster) VolData.MftZoneEnd = llLastCluster;

  VolData.UsedClusters = VolData.TotalClusters - llFreeClusters;
  VolData.SectorsPerCluster = VolData.BytesPerCluster / VolData.BytesPerSector;
  VolData.MftStartOffset = VolData.BytesPerCluster * VolData.MftStartLcn;
  // A whole count of records: 1048576 valid bytes with 1024-byte records gives 1024.
  VolData.TotalFileRecords = llMftValidDataLength / VolData.BytesPerFRS;
  VolData.FileRecordNumber = VolData.TotalFileRecords;
  // Rounds the clusters up to whole 32-bit words and adds one spare word: 1000 clusters give 32
  // words plus 1, that is 1056 bits.
  VolData.BitmapSize = (VolData.TotalClusters / 32 + (VolData.TotalClusters % 32 != 0 ? 1 : 0) + 1) * 32;
  return TRUE;
}

BOOL IsVolumeDirty() {
  ULONG ulDirty = 0;
  DWORD returned = 0;
  if (!BRDeviceIoControl(VolData.hVolume, FSCTL_IS_VOLUME_DIRTY, nullptr, 0, &ulDirty, sizeof ulDirty, &returned,
                         nullptr)) {
    REPORT_EF();
    return FALSE;
  }
  // TRUE as soon as any one of the refused bits is set.
  return (ulDirty & kRefusedDirtyBits) != 0 ? TRUE : FALSE;
}

BOOL Initialize(LPCWSTR pVolume) {
  ClearVolData();
  for (auto& counter : glFileStats) counter = 0;
  wcsncpy(VolData.cDrive, pVolume, kDriveText - 1);

  if (!GetNtfsVolumeStats()) {
    REPORT_EF();
    return FALSE;
  }
  if (IsVolumeDirty()) {
    ShowMessage(GetString(MSG_CHKDSK_SCHEDULED));
    ShowMessage(GetString(MSG_VOLUME_DIRTY));
    return FALSE;
  }
  // Holds two file record segments.
  if (!AllocateMemory(static_cast<DWORD>(2 * VolData.BytesPerFRS), &VolData.hFileRecord, &VolData.pFileRecord)) {
    REPORT_EF();
    return FALSE;
  }
  VolData.ExtentListBytes = kInitialExtentListBytes;
  if (!AllocateMemory(static_cast<DWORD>(VolData.ExtentListBytes), &VolData.hExtentList, &VolData.pExtentList)) {
    REPORT_EF();
    return FALSE;
  }
  if (!GetPagefileNames(VolData.cDrive[0], &hPageFileNames, &pPageFileNames)) {
    REPORT_EF();
    return FALSE;
  }
  if (!PreparePagingFiles()) return FALSE;

  BYTE* pMftBlock = nullptr;
  // One extra sector so that SectorAligned can raise the address and still leave kMftWindowBytes
  // inside the block.
  if (!AllocateMemory(static_cast<DWORD>(VolData.BytesPerSector + kMftWindowBytes), &VolData.hMftBuffer, &pMftBlock)) {
    REPORT_EF();
    return FALSE;
  }
  VolData.pMftBuffer = SectorAligned(pMftBlock);
  if (!GetMftBitmap()) {
    REPORT_EF();
    return FALSE;
  }
  if (!GetSystemsExtentList()) {
    REPORT_EF();
    return FALSE;
  }
  // The first NumberOfExtents-1 entries are copied into a block of their own, kept apart from
  // pExtentList, which later calls such as ManualGetExtentList refill; a count of zero or less is
  // refused before allocating.
  VolData.MftNumberOfExtents = VolData.NumberOfExtents - 1;
  if (VolData.MftNumberOfExtents <= 0 ||
      !AllocateMemory(static_cast<DWORD>(VolData.MftNumberOfExtents * sizeof(EXTENT_LIST)), &VolData.hMftExtentList,
                      &VolData.pMftExtentList)) {
    REPORT_EF();
    return FALSE;
  }
  for (LONGLONG i = 0; i < VolData.MftNumberOfExtents; ++i) VolData.pMftExtentList[i] = VolData.pExtentList[i];

  LONGLONG llRecord = kVolumeFileRecord;
  VolData.FileRecordNumber = kVolumeFileRecord;
  // The MFT bitmap is locked only for this one read.
  BYTE* pMftBitmap = static_cast<BYTE*>(GlobalLock(VolData.hMftBitmap));
  BOOL bRead = GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord);
  GlobalUnlock(VolData.hMftBitmap);
  if (!bRead) return FALSE;
  // GetFrs reports through llRecord the record it actually read; any other number means the volume
  // file's record was not obtained.
  if (llRecord != kVolumeFileRecord) {
    REPORT_EF();
    return FALSE;
  }
  PATTRIBUTE_RECORD_HEADER pAttribute = nullptr;
  ULONG ulIndex = 0;
  if (!FindAttribute(kVolumeInformationType, VolData.pFileRecord, &pAttribute,
                     static_cast<ULONG>(VolData.BytesPerFRS), &ulIndex)) {
    REPORT_EF();
    return FALSE;
  }
  // The pointer is only formed here; the value is read after the resident form and the 10-byte
  // length have been checked, in that order, because of short-circuit evaluation.
  const BYTE* pValue = reinterpret_cast<const BYTE*>(pAttribute) + pAttribute->Form.Resident.ValueOffset;
  if (pAttribute->FormCode != RESIDENT_FORM || pAttribute->Form.Resident.ValueLength < 10 ||
      !VolumeVersionAccepted(pValue)) {
    swprintf(cOutline, GetString(MSG_NTFS_VERSION_INCOMPATIBLE), VolData.cDrive[0]);
    ShowMessage(cOutline);
    return FALSE;
  }
  return TRUE;
}
