// The facts of a local volume, gathered through the Win32 volume calls. The
// product works on NTFS, FAT16 and FAT32 volumes of local disks. The FAT
// file system names FAT12 and FAT16 alike "FAT"; FAT12 is the one with
// fewer than 4085 clusters.
#include <algorithm>
#include <cstring>
#include <string>

#include "vhlib/vhlib.h"
#include "win32/last_error.h"
#include "win32/volumes.h"

namespace {

// These are the file-system names a volume must report to count as handled. The comparison is
// exact, so case matters.
constexpr std::u16string_view kHandledFileSystems[] = {u"NTFS", u"FAT", u"FAT32"};
constexpr DWORD kFewestFat16Clusters = 4085;

// The test runs only for "FAT", and a failed GetDiskFreeSpaceW leaves the volume counted as not
// FAT12. For example, 4084 total clusters is FAT12 and 4085 is not.
bool IsFat12(LPCWSTR root, std::u16string_view fileSystem) {
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  return fileSystem == u"FAT" &&
         GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters) &&
         totalClusters < kFewestFat16Clusters;
}

// Zero-fills the field and then copies at most N - 1 units, so the field always stays terminated
// and longer text is cut off.
template <std::size_t N>
void Put(WCHAR (&field)[N], std::u16string_view text) {
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

// Rebuilds the record from scratch on every call. A volume whose information cannot be read still
// gets its root path, its drive type and a display name such as "Local Disk (D:)". It stays not
// handled, with zero sizes.
void Fill(VH_LOCAL_VOLUME_INFO& info, WCHAR letter) {
  std::memset(&info, 0, sizeof info);
  const WCHAR root[] = {letter, u':', u'\\', u'\0'};
  Put(info.RootPath, root);
  info.DriveType = GetDriveTypeW(root);
  WCHAR label[32] = {};
  WCHAR fileSystem[32] = {};
  DWORD serial = 0;
  bool known = info.DriveType != DRIVE_NO_ROOT_DIR &&
               GetVolumeInformationW(root, label, 32, &serial, nullptr, nullptr, fileSystem, 32);
  const std::u16string drive = {letter, u':'};
  const std::u16string_view name = known && label[0] != u'\0' ? std::u16string_view(label) : u"Local Disk";
  Put(info.DisplayName, std::u16string(name) + u" (" + drive + u")");
  if (!known) return;
  info.SerialNumber = serial;
  Put(info.VolumeLabel, label);
  Put(info.FileSystemName, fileSystem);
  ULARGE_INTEGER total{}, free{};
  if (GetDiskFreeSpaceExW(root, nullptr, &total, &free)) {
    info.TotalBytes = total.QuadPart;
    info.FreeBytes = free.QuadPart;
  }
  const bool localDisk = info.DriveType == DRIVE_FIXED || info.DriveType == DRIVE_REMOVABLE;
  const bool handledFileSystem = std::find(std::begin(kHandledFileSystems), std::end(kHandledFileSystems),
                                           std::u16string_view(fileSystem)) != std::end(kHandledFileSystems) &&
                                 !IsFat12(root, fileSystem);
  // Handled needs both a fixed or removable drive and a listed file system other than FAT12.
  info.Handled = localDisk && handledFileSystem ? 1 : 0;
}

}  // namespace

BOOL LibGetLocalVolumeInfo(LPCWSTR lpRootPathName, PVH_LOCAL_VOLUME_INFO* ppVolumeInfo) {
  // One record per drive letter, indexed from 'A'. The returned pointer refers into this array, so
  // the next call for the same letter overwrites what it points at.
  static VH_LOCAL_VOLUME_INFO records[26];
  const std::u16string_view root = lpRootPathName != nullptr ? lpRootPathName : u"";
  // Clearing bit 0x20 upper-cases an ASCII letter, so "c:\" is accepted as drive C.
  WCHAR letter = root.empty() ? u'\0' : static_cast<WCHAR>(root[0] & ~0x20);
  if (ppVolumeInfo == nullptr || root.size() != 3 || root.substr(1) != u":\\" || letter < u'A' || letter > u'Z') {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  VH_LOCAL_VOLUME_INFO& info = records[letter - u'A'];
  Fill(info, letter);
  *ppVolumeInfo = &info;
  return TRUE;
}
