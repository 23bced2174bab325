// Opening and measuring the FAT volume: the file system's figures, then
// where the boot sector puts the FAT copies and the data area.
#include "DasdRead.h"
#include "FastFat2.h"
#include "FatBootSector.h"
#include "FsSubs.h"
#include "ntfsctl.h"

namespace {

// With this ExtendedFlags bit set, only the FAT numbered by the low four bits is used and nothing
// is mirrored.
constexpr ULONG kActiveFatOnly = 0x80;
constexpr ULONG kActiveFatMask = 0x0F;

ULONG Le16(const BYTE* p) { return static_cast<ULONG>(p[0] | (p[1] << 8)); }
// Little-endian, the order in which boot-sector fields are stored.
ULONG Le32(const BYTE* p) { return Le16(p) | (Le16(p + 2) << 16); }

// The second FAT copy; none on a volume that keeps one FAT, where the
// sectors after it are the root directory or the data area.
LONGLONG SecondCopy(const FAT_BOOT_FIELDS& f) { return f.NumberOfFats >= 2 ? f.ReservedSectors + f.SectorsPerFat : 0; }

}  // namespace

BOOL OpenFatVolume() {
  // Set first so that OffLineExit finds no handle to close when detection fails.
  VolData.hVolume = INVALID_HANDLE_VALUE;
  if (!GetFileSystem(VolData.cDrive[0], &VolData.FileSystem)) {
    REPORT_EF();
    return FALSE;
  }
  if (VolData.FileSystem != FS_FAT && VolData.FileSystem != FS_FAT32) {
    ShowMessage(u"\nError - only FAT-16 or FAT-32 supported.\n");
    return FALSE;
  }
  WCHAR cVolume[16];
  swprintf(cVolume, u"\\\\.\\%c:", VolData.cDrive[0]);
  VolData.hVolume = CreateFile(cVolume, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  if (VolData.hVolume == INVALID_HANDLE_VALUE) {
    REPORT_EF();
    return FALSE;
  }
  FILE_FS_SIZE_INFORMATION size{};
  IO_STATUS_BLOCK iosb{};
  if (NtQueryVolumeInformationFile(VolData.hVolume, &iosb, &size, sizeof size, FileFsSizeInformation) < 0 ||
      size.BytesPerSector == 0 || size.SectorsPerAllocationUnit == 0) {
    REPORT_EF();
    return FALSE;
  }
  VolData.BytesPerSector = size.BytesPerSector;
  VolData.SectorsPerCluster = size.SectorsPerAllocationUnit;
  VolData.BytesPerCluster = VolData.BytesPerSector * VolData.SectorsPerCluster;
  VolData.TotalClusters = size.TotalAllocationUnits.QuadPart;
  VolData.TotalSectors = VolData.TotalClusters * VolData.SectorsPerCluster;
  VolData.UsedClusters = VolData.TotalClusters - size.AvailableAllocationUnits.QuadPart;
  // Rounds up to whole 32-bit words and adds one more: 1,000 clusters give (31 + 1 + 1) × 32 =
  // 1,056 bits, and 1,024 clusters give 1,056 too.
  VolData.BitmapSize = (VolData.TotalClusters / 32 + (VolData.TotalClusters % 32 != 0 ? 1 : 0) + 1) * 32;
  VolData.bCompressed = FALSE;
  return TRUE;
}

BOOL ReadFatBootFields(FAT_BOOT_FIELDS* pFields) {
  // OpenFatVolume has to have set the sector size first.
  if (VolData.BytesPerSector == 0) {
    REPORT_EF();
    return FALSE;
  }
  HANDLE hSector = DasdLoadSectors(VolData.hVolume, 0, 1, VolData.BytesPerSector);
  if (hSector == nullptr) {
    REPORT_EF();
    return FALSE;
  }
  const auto* pSector = static_cast<const BYTE*>(GlobalLock(hSector));
  pFields->ReservedSectors = Le16(pSector + 0x0E);
  pFields->NumberOfFats = pSector[0x10];
  pFields->RootEntries = Le16(pSector + 0x11);
  pFields->SectorsPerFat = Le16(pSector + 0x16);
  pFields->ExtendedFlags = 0;
  // A zero 16-bit sectors-per-FAT field means the FAT32 layout, whose 32-bit count and flags sit
  // further into the sector.
  if (pFields->SectorsPerFat == 0) {
    pFields->SectorsPerFat = Le32(pSector + 0x24);
    pFields->ExtendedFlags = Le16(pSector + 0x28);
  }
  GlobalUnlock(hSector);
  GlobalFree(hSector);
  return TRUE;
}

BOOL ReadFatGeometry() {
  FAT_BOOT_FIELDS f{};
  if (!ReadFatBootFields(&f)) return FALSE;
  const LONGLONG R = f.ReservedSectors;
  const LONGLONG F = f.SectorsPerFat;
  switch (VolData.FileSystem) {
    case FS_FAT:
      // FirstDataOffset is in bytes; FatOffset and FatMirrOffset are in sectors.
      VolData.FirstDataOffset =
          static_cast<ULONG>((RootDirectorySector(f) + RootDirectorySectors(f)) * VolData.BytesPerSector);
      VolData.FatOffset = R;
      // Example with two FATs: 32 reserved sectors and 1,000 sectors a FAT give FatOffset 32 and
      // FatMirrOffset 1,032.
      VolData.FatMirrOffset = SecondCopy(f);
      return TRUE;
    case FS_FAT32:
      VolData.FirstDataOffset = static_cast<ULONG>(RootDirectorySector(f) * VolData.BytesPerSector);
      if ((f.ExtendedFlags & kActiveFatOnly) == 0) {
        VolData.FatOffset = R;
        VolData.FatMirrOffset = SecondCopy(f);
      } else {
        // Example: 32 reserved sectors, 1,000 sectors a FAT and flags 0x81 give FatOffset 32 + 1 ×
        // 1,000 = 1,032 and no mirror.
        VolData.FatOffset = R + (f.ExtendedFlags & kActiveFatMask) * F;
        VolData.FatMirrOffset = 0;
      }
      return TRUE;
    default:
      REPORT_EF();
      return FALSE;
  }
}
