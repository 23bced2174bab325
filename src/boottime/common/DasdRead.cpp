// Cluster and sector I/O on the volume handle, and the volume bitmap.
#include "DasdRead.h"

#include <algorithm>
#include <cstring>

#include "Messages.h"
#include "ntfsctl.h"

namespace {

constexpr size_t kDiagText = 256;
constexpr LONGLONG kLargestTransfer = 0xFFFFFFFFLL;  // one request carries a 32-bit length

// A transfer one request can carry: a positive length in whole sectors of a
// positive size.
bool UsableTransfer(LONGLONG ByteLength, LONGLONG BytesPerSector) {
  return BytesPerSector > 0 && ByteLength > 0 && ByteLength <= kLargestTransfer;
}

// Byte position of cluster 0: the data area on FAT volumes, the volume's start otherwise.
LONGLONG DataAreaOffset() {
  return (VolData.FileSystem == FS_FAT || VolData.FileSystem == FS_FAT32) ? VolData.FirstDataOffset : 0;
}

// The first sector boundary at or after the buffer's start.
BYTE* SectorAligned(PVOID pBuffer, LONGLONG BytesPerSector) {
  auto address = reinterpret_cast<std::uintptr_t>(pBuffer);
  auto sector = static_cast<std::uintptr_t>(BytesPerSector);
  std::uintptr_t past = address % sector;
  return static_cast<BYTE*>(pBuffer) + (past == 0 ? 0 : sector - past);
}

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

OVERLAPPED At(LONGLONG ByteOffset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(ByteOffset);
  overlapped.OffsetHigh = static_cast<DWORD>(static_cast<ULONGLONG>(ByteOffset) >> 32);
  return overlapped;
}

// A transfer counts only when it carried every byte: a short one (at the end
// of a volume) would leave stale bytes in the buffer.
bool ReadWhole(HANDLE hVolume, BYTE* pLoad, LONGLONG ByteLength, LONGLONG ByteOffset) {
  OVERLAPPED overlapped = At(ByteOffset);
  DWORD dwDone = 0;
  return ReadFile(hVolume, pLoad, static_cast<DWORD>(ByteLength), &dwDone, &overlapped) && dwDone == ByteLength;
}

// Writes from the first sector boundary inside the buffer. The data is moved
// there first and, whatever the outcome, back to the buffer's start, followed
// by one sector of zeros.
bool WriteAligned(HANDLE hVolume, PVOID pBuffer, LONGLONG ByteLength, LONGLONG ByteOffset, LONGLONG BytesPerSector) {
  auto* pData = static_cast<BYTE*>(pBuffer);
  BYTE* pAligned = SectorAligned(pBuffer, BytesPerSector);
  const auto length = static_cast<size_t>(ByteLength);
  if (pAligned != pData) std::memmove(pAligned, pData, length);
  OVERLAPPED overlapped = At(ByteOffset);
  DWORD dwDone = 0;
  bool written =
      WriteFile(hVolume, pAligned, static_cast<DWORD>(ByteLength), &dwDone, &overlapped) && dwDone == ByteLength;
  if (pAligned != pData) {
    std::memmove(pData, pAligned, length);
    std::memset(pData + length, 0, static_cast<size_t>(BytesPerSector));
  }
  return written;
}

}  // namespace

BOOL DasdReadClusters(HANDLE hVolume, LONGLONG Cluster, LONGLONG Clusters, PVOID pBuffer, LONGLONG BytesPerSector,
                      LONGLONG BytesPerCluster) {
  LONGLONG ByteOffset = Cluster * BytesPerCluster;
  LONGLONG ByteLength = Clusters * BytesPerCluster;
  if (!UsableTransfer(ByteLength, BytesPerSector)) {
    REPORT_EF();
    return FALSE;
  }
  ByteOffset += DataAreaOffset();
  BYTE* pLoad = SectorAligned(pBuffer, BytesPerSector);
  if (!ReadWhole(hVolume, pLoad, ByteLength, ByteOffset)) {
    WCHAR cMessage[kDiagText];
    swprintf(cMessage,
             u"\nError:DasdReadCluster couldn't read disk: ReadFile H=0x%08lx, P=0x%08lx, B=0x%08lx, O=0x%08lx, "
             u"C=0x%08lx\n",
             Address(hVolume), Address(pLoad), ByteLength, ByteOffset, Cluster);
    Message(cMessage, -1, nullptr);
    return FALSE;
  }
  auto* pData = static_cast<BYTE*>(pBuffer);
  if (pLoad != pData) {
    std::memmove(pData, pLoad, static_cast<size_t>(ByteLength));
    std::memset(pData + ByteLength, 0, static_cast<size_t>(BytesPerSector));
  }
  return TRUE;
}

BOOL DasdWriteClusters(HANDLE hVolume, LONGLONG Cluster, LONGLONG Clusters, PVOID pBuffer, LONGLONG BytesPerSector,
                       LONGLONG BytesPerCluster) {
  LONGLONG ByteOffset = Cluster * BytesPerCluster;
  LONGLONG ByteLength = Clusters * BytesPerCluster;
  if (!UsableTransfer(ByteLength, BytesPerSector)) {
    REPORT_EF();
    return FALSE;
  }
  ByteOffset += DataAreaOffset();
  if (!WriteAligned(hVolume, pBuffer, ByteLength, ByteOffset, BytesPerSector)) {
    REPORT_EF();
    return FALSE;
  }
  return TRUE;
}

#ifdef BOOT_FAT
HANDLE DasdLoadSectors(HANDLE hVolume, LONGLONG StartSector, LONGLONG SectorCount, LONGLONG BytesPerSector) {
  LONGLONG Offset = StartSector * BytesPerSector;
  LONGLONG Length = SectorCount * BytesPerSector;
  if (!UsableTransfer(Length, BytesPerSector) || Length + BytesPerSector > kLargestTransfer) {
    REPORT_EH();
    return nullptr;
  }
  HANDLE hSectors = nullptr;
  BYTE* pSectors = nullptr;
  if (!AllocateMemory(static_cast<DWORD>(Length + BytesPerSector), &hSectors, &pSectors)) {
    REPORT_EH();
    if (hSectors != nullptr) GlobalFree(hSectors);
    return nullptr;
  }
  BYTE* pLoad = SectorAligned(pSectors, BytesPerSector);
  if (!ReadWhole(hVolume, pLoad, Length, Offset)) {
    REPORT_EH();
    GlobalUnlock(hSectors);
    GlobalFree(hSectors);
    return nullptr;
  }
  if (pLoad != pSectors) std::memmove(pSectors, pLoad, static_cast<size_t>(Length));
  std::memset(pSectors + Length, 0, GlobalSize(hSectors) - static_cast<size_t>(Length));
  GlobalUnlock(hSectors);
  return hSectors;
}

BOOL DasdStoreSectors(HANDLE hVolume, LONGLONG StartSector, LONGLONG SectorCount, LONGLONG BytesPerSector,
                      PVOID pBuffer) {
  LONGLONG Offset = StartSector * BytesPerSector;
  LONGLONG Length = SectorCount * BytesPerSector;
  if (!UsableTransfer(Length, BytesPerSector)) {
    REPORT_EH();
    return FALSE;
  }
  if (!WriteAligned(hVolume, pBuffer, Length, Offset, BytesPerSector)) {
    REPORT_EH();
    return FALSE;
  }
  return TRUE;
}
#endif

BOOL GetVolumeBitmap() {
  auto* pBitmap = static_cast<VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap));
  if (pBitmap == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  const DWORD dwBlock = GlobalSize(VolData.hVolumeBitmap);
  const auto bitBytes = static_cast<size_t>(VolData.BitmapSize / 8);
  // The bits up to BitmapSize are written below: the block must hold them.
  if (VolData.BitmapSize < 0 || dwBlock < VOLUME_BITMAP_OUTPUT_HEADER + (VolData.BitmapSize + 7) / 8) {
    REPORT_EF();
    GlobalUnlock(VolData.hVolumeBitmap);
    return FALSE;
  }
  std::memset(pBitmap, 0, std::min<size_t>(bitBytes + kVolumeBitmapHeader, dwBlock));
  pBitmap->BitmapSize = VolData.BitmapSize;

  STARTING_LCN_INPUT_BUFFER StartingLcn{};
  StartingLcn.StartingLcn.QuadPart = 0;
  DWORD dwReturned = 0;
  if (!BRDeviceIoControl(VolData.hVolume, FSCTL_GET_VOLUME_BITMAP, &StartingLcn, sizeof StartingLcn, pBitmap, dwBlock,
                         &dwReturned, nullptr)) {
    REPORT_EF();
    GlobalUnlock(VolData.hVolumeBitmap);
    return FALSE;
  }
  // No search may find free space beyond the end of the volume.
  BYTE* pBits = pBitmap->Buffer;
  for (LONGLONG Lcn = VolData.TotalClusters; Lcn < VolData.BitmapSize; ++Lcn) {
    pBits[Lcn / 8] = static_cast<BYTE>(pBits[Lcn / 8] | (1u << (Lcn % 8)));
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return TRUE;
}
