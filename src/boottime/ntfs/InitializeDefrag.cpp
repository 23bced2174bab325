// The second initialization: work buffers, the volume bitmap, the bitmap
// file's extents, the mirror's end, zones, lists and caches.
#include "DasdRead.h"
#include "FreeSpac.h"
#include "ntfssubs.h"
#include "offnsubs.h"
#include "offntfs.h"

namespace {

constexpr ULONG kVolumeBitmapFileRecord = 6;
// File record whose extent list is read below and kept in pVolumeBitMapExtent.
constexpr LONGLONG kInitialExcludedFrns = 200;
constexpr DWORD kTransferBytes = 65536;

// A block of 2 sectors + 64 KiB whose address is raised to a sector boundary.
bool AllocateTransferBuffer(HANDLE* phBlock, BYTE** ppBuffer) {
  BYTE* pBlock = nullptr;
  // Two spare sectors let the address be rounded up and still leave 64 KiB. For example, with
  // 512-byte sectors a block at 0x1001 starts its buffer at 0x1200, losing 511 bytes of the 66560.
  if (!AllocateMemory(static_cast<DWORD>(2 * VolData.BytesPerSector + kTransferBytes), phBlock, &pBlock)) {
    return false;
  }
  auto sector = static_cast<std::uintptr_t>(VolData.BytesPerSector);
  auto address = reinterpret_cast<std::uintptr_t>(pBlock);
  *ppBuffer = reinterpret_cast<BYTE*>((address + sector - 1) / sector * sector);
  return true;
}

}  // namespace

BOOL InitializeDefrag() {
  // Rounds the bitmap's byte count up to whole clusters, then adds the header. For example, 100000
  // bits is 12500 bytes, and with 4096-byte clusters (12500+4096)/4096*4096 = 16384. An exact
  // multiple still gains one extra cluster.
  const LONGLONG llBitmapBytes =
      (VolData.BitmapSize / 8 + VolData.BytesPerCluster) / VolData.BytesPerCluster * VolData.BytesPerCluster +
      static_cast<LONGLONG>(kVolumeBitmapHeader);
  BYTE* pBitmap = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(llBitmapBytes), &VolData.hVolumeBitmap, &pBitmap)) {
    REPORT_EF();
    return FALSE;
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  if (!AllocateTransferBuffer(&hMoveBuffer, &pMoveBuffer) || !AllocateTransferBuffer(&hFrsBuffer, &pFrsBuffer) ||
      !AllocateMemory(static_cast<DWORD>(kInitialExcludedFrns * sizeof(LONGLONG)), &hExcludedFrns, &pExcludedFrns)) {
    REPORT_EF();
    return FALSE;
  }
  // The excluded record list starts empty, with room for kInitialExcludedFrns entries.
  llUsedFrns = 0;
  llMaxFrns = kInitialExcludedFrns;
  if (!GetVolumeBitmap()) {
    REPORT_EF();
    return FALSE;
  }

  // GetFrs can hand back a different record number in llRecord. The check below rejects a read
  // that ran past the MFT or found an unused record.
  LONGLONG llRecord = kVolumeBitmapFileRecord;
  VolData.FileRecordNumber = kVolumeBitmapFileRecord;
  BYTE* pMftBitmap = static_cast<BYTE*>(GlobalLock(VolData.hMftBitmap));
  BOOL bRead = GetFrs(&llRecord, VolData.pMftExtentList, pMftBitmap, VolData.pMftBuffer, VolData.pFileRecord);
  GlobalUnlock(VolData.hMftBitmap);
  const auto* pHeader = reinterpret_cast<const _FILE_RECORD_SEGMENT_HEADER*>(VolData.pFileRecord);
  if (!bRead || llRecord >= VolData.TotalFileRecords || pHeader->ReferenceCount == 0) return FALSE;
  // Builds the extent list of VolData.FileRecordNumber, set to the bitmap record above.
  if (!GetExtentList(0)) {
    REPORT_EF();
    return FALSE;
  }
  // A bitmap with no extents is an error. The list is copied because VolData.pExtentList is
  // refilled for every later file.
  if (VolData.NumberOfExtents < 1 ||
      !AllocateMemory(static_cast<DWORD>(VolData.NumberOfExtents * sizeof(EXTENT_LIST)), &hVolumeBitMapExtent,
                      &pVolumeBitMapExtent)) {
    REPORT_EF();
    return FALSE;
  }
  for (LONGLONG i = 0; i < VolData.NumberOfExtents; ++i) pVolumeBitMapExtent[i] = VolData.pExtentList[i];
  llVolumeBitMapExtents = VolData.NumberOfExtents;

  if (!GetMftMirror()) {
    REPORT_EF();
    return FALSE;
  }
  // The last-files table exists only when bLast50 is set.
  if (bLast50 && !AllocateMemory(static_cast<DWORD>(kLast50Entries * sizeof(LAST_50)), &hLast50, &plLast50)) {
    REPORT_EF();
    return FALSE;
  }
  VolData.hAttribExtentList = nullptr;
  VolData.pAttribExtentList = nullptr;
  VolData.NumberAttribExtents = 0;
  if (!AllocateMemory(static_cast<DWORD>(kForbiddenZones * sizeof(EXTENT_LIST)), &VolData.hForbiddenZone,
                      &VolData.pForbiddenZone)) {
    REPORT_EF();
    return FALSE;
  }
  // Clears the first three zone entries, and the zone count starts at zero.
  for (LONGLONG zone = 0; zone < 3; ++zone) SetForbiddenZone(VolData.pForbiddenZone, 0, 0, zone, 0);
  VolData.NumForbiddenZones = 0;
  if (!AllocateMemory(static_cast<DWORD>(kModBitMapEntries * sizeof(LONGLONG)), &VolData.hModBitMapClusters,
                      &VolData.pModBitMapClusters)) {
    REPORT_EF();
    return FALSE;
  }
  VolData.NumModBitMapClusters = 0;
  if (!AllocateMemory(kPathCacheBlockBytes, &VolData.hPathCache, &VolData.pPathCache) ||
      !AllocateMemory(static_cast<DWORD>(kExtendFrns * sizeof(LONGLONG)), &VolData.hExtendFRNs,
                      &VolData.pExtendFRNs)) {
    REPORT_EF();
    return FALSE;
  }
  // The caches are set up only after both of their blocks exist.
  InitializePathCache();
  InitializeExtendCache();
  return TRUE;
}
