// The MFT's own allocation bitmap, loaded once per run, and the end of the
// area after the volume bitmap file's first extent.
#include <algorithm>
#include <cstring>

#include "ReadExtents.h"
#include "ntfssubs.h"

namespace {

constexpr std::array<BYTE, 256> BitCounts() {
  std::array<BYTE, 256> counts{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned n = 0;
    for (unsigned v = b; v != 0; v >>= 1) n += v & 1;
    counts[b] = static_cast<BYTE>(n);
  }
  return counts;
}

// Fetches one metadata record through the file system into pFileRecord.
BOOL FetchMetadataRecord(LONGLONG llRecord) {
  LONGLONG llReturned = llRecord;
  return GetInUseFrs(VolData.hVolume, &llReturned, VolData.pFileRecord, static_cast<ULONG>(VolData.BytesPerFRS)) &&
         llReturned == llRecord;
}

}  // namespace

constexpr std::array<BYTE, 256> CountBitsArray = BitCounts();

BOOL GetMftBitmap() {
  if (!FetchMetadataRecord(kMftRecord)) {
    REPORT_EF();
    return FALSE;
  }
  // The bitmap must lie in clusters: a resident one would read as all free.
  if (!GetExtentList(kAttrBitmap) || VolData.NumberOfExtents < 1) {
    REPORT_EF();
    return FALSE;
  }
  LONGLONG llClusters = 0;
  if (!SumExtentClusters(VolData.pExtentList, VolData.NumberOfExtents, &llClusters)) {
    REPORT_EF();
    return FALSE;
  }
  // Room for every record's bit even when the attribute maps fewer bytes, so
  // that no lookup below TotalFileRecords leaves the block.
  LONGLONG llBytes = llClusters * VolData.BytesPerCluster + VolData.BytesPerCluster;
  llBytes = std::max(llBytes, VolData.TotalFileRecords / 8 + 1);
  BYTE* pBitmap = nullptr;
  if (llBytes > 0xFFFFFFFFLL ||
      !AllocateMemory(static_cast<DWORD>(llBytes), &VolData.hMftBitmap, &pBitmap)) {
    REPORT_EF();
    return FALSE;
  }
  std::memset(pBitmap, 0, static_cast<size_t>(llBytes));
  if (!ReadExtents(VolData.pExtentList, VolData.NumberOfExtents, pBitmap)) {
    GlobalUnlock(VolData.hMftBitmap);
    REPORT_EF();
    return FALSE;
  }
  VolData.InUseFileRecords = 0;
  for (LONGLONG i = 0; i < VolData.TotalFileRecords / 8; ++i) VolData.InUseFileRecords += CountBitsArray[pBitmap[i]];
  GlobalUnlock(VolData.hMftBitmap);
  return TRUE;
}

BOOL GetMftMirror() {
  VolData.FileRecordNumber = kVolumeBitmapRecord;
  if (!FetchMetadataRecord(kVolumeBitmapRecord)) {
    REPORT_EF();
    return FALSE;
  }
  if (!GetExtentList(kAttrData) || VolData.NumberOfExtents < 1) {
    REPORT_EF();
    return FALSE;
  }
  VolData.Mft2EndLcn = VolData.pExtentList[0].StartingLcn + VolData.pExtentList[0].ClusterCount;
  return TRUE;
}
