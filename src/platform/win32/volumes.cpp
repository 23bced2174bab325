/*
 * Answers Win32 volume queries for the configured drives by turning a path into a drive letter
 * with the DOS-name helpers and finding that Drive in the machine configuration. For disk space,
 * Folder drives are measured on the host with statvfs, and other drives are opened as a
 * VolumeDevice and asked for native file-system records, which are parsed here by fixed offsets.
 * Volume information is queried only for Volume drives, and other drives get fixed defaults.
 * QueryDosDeviceW builds NT device names by counting the earlier drives of the same kind in letter
 * order.
 */
#include "win32/volumes.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "machine/process.h"
#include "machine/volume_device.h"
#include "nt/ntdef.h"
#include "text/utf.h"
#include "ntfsctl.h"
#include "win32/dos_names.h"
#include "win32/status_errors.h"

using vh::Drive;
using vh::DriveKind;
using vh::DriveType;
using vh::Process;
using vh::win32::FailWithError;
using vh::win32::FailWithStatus;

namespace {

// The volume information record of class 1: creation time, serial number,
// label length in bytes, object support, then the label.
constexpr std::size_t kSerialAt = 8;
constexpr std::size_t kLabelLengthAt = 12;
// The label starts at 18 because the one-byte object-support flag sits at 16 and byte 17 aligns
// the wide characters.
constexpr std::size_t kLabelAt = 18;
constexpr DWORD ERROR_BAD_LENGTH = 24;

const Drive* FindDrive(char letter) { return Process::Current().machine().config().FindDrive(letter); }

// Opens the drive's device for reading attributes into a 1024-byte scratch buffer; the status of
// the query is returned as is, and out is trimmed to the bytes reported even when the query fails.
NTSTATUS QueryVolume(const Drive& drive, FS_INFORMATION_CLASS infoClass, std::vector<BYTE>& out) {
  std::shared_ptr<vh::VolumeDevice> device;
  NTSTATUS status = vh::VolumeDevice::Open(drive, Process::Current().names().fileSystems(), FILE_READ_ATTRIBUTES,
                                            false, nullptr, device);
  if (NtError(status)) return status;
  out.assign(1024, 0);
  std::uint32_t returned = 0;
  status = device->QueryVolumeInformation(static_cast<std::uint32_t>(infoClass), out.data(),
                                          static_cast<std::uint32_t>(out.size()), returned);
  // The reported count is capped at the buffer size, so a larger claim cannot make later parsing
  // read past the data.
  out.resize(std::min<std::size_t>(returned, out.size()));
  return status;
}

struct SpaceFacts {
  ULONGLONG totalUnits = 0;
  ULONGLONG freeUnits = 0;
  DWORD sectorsPerUnit = 0;
  DWORD bytesPerSector = 0;
};

// For a Folder drive, a unit is one statvfs fragment, and sectors per unit is the fragment size
// over the drive's sector size, at least 1; for example, 4096 / 512 gives 8.
NTSTATUS QuerySpace(const Drive& drive, SpaceFacts& facts) {
  if (drive.kind == DriveKind::Folder) {
    struct statvfs st {};
    // Any host statvfs failure is reported as STATUS_NO_SUCH_DEVICE.
    if (::statvfs(drive.path.c_str(), &st) != 0) return STATUS_NO_SUCH_DEVICE;
    facts.bytesPerSector = drive.sectorSize;
    facts.sectorsPerUnit = std::max<DWORD>(1, static_cast<DWORD>(st.f_frsize / drive.sectorSize));
    facts.totalUnits = st.f_blocks;
    // f_bavail counts the blocks free to unprivileged users, not all free blocks.
    facts.freeUnits = st.f_bavail;
    return STATUS_SUCCESS;
  }
  std::vector<BYTE> bytes;
  NTSTATUS status = QueryVolume(drive, FileFsSizeInformation, bytes);
  if (NtError(status)) return status;
  // A record shorter than the size structure is rejected instead of read in part.
  if (bytes.size() < sizeof(FILE_FS_SIZE_INFORMATION)) return STATUS_INVALID_DEVICE_REQUEST;
  FILE_FS_SIZE_INFORMATION info;
  std::memcpy(&info, bytes.data(), sizeof info);
  facts.totalUnits = static_cast<ULONGLONG>(info.TotalAllocationUnits.QuadPart);
  facts.freeUnits = static_cast<ULONGLONG>(info.AvailableAllocationUnits.QuadPart);
  facts.sectorsPerUnit = info.SectorsPerAllocationUnit;
  facts.bytesPerSector = info.BytesPerSector;
  return STATUS_SUCCESS;
}

// Saturates at the 32-bit maximum; for example, 5,000,000,000 clusters are reported as
// 4,294,967,295.
DWORD Clamp32(ULONGLONG value) { return static_cast<DWORD>(std::min<ULONGLONG>(value, 0xFFFFFFFFu)); }

template <typename T>
void Store(T* out, T value) {
  // A null output pointer means that the caller does not want that value.
  if (out != nullptr) *out = value;
}

// Copies text and its terminator into a buffer of size characters.
bool CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  // A null buffer counts as success because nothing was asked for; otherwise size must include the
  // terminator, so "DATA" needs 5.
  if (buffer == nullptr) return true;
  if (text.size() + 1 > size) return false;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  return true;
}

// For example, the name "\Device\CdRom" with the number 1 gives "\Device\CdRom1".
std::u16string Numbered(std::u16string_view device, int number) {
  return std::u16string(device) + vh::Utf8ToUtf16(std::to_string(number));
}

// A floppy here is a removable Folder drive, and a disk is any fixed or removable drive that is
// not a floppy; for example, with drives A (removable folder), C (fixed), D (CD-ROM) and E
// (fixed), E becomes HarddiskVolume2, D becomes CdRom0 and A becomes Floppy0.
std::u16string DeviceOf(const Drive& drive) {
  const auto& drives = Process::Current().machine().config().drives;
  std::vector<const Drive*> sorted;
  for (const auto& d : drives) sorted.push_back(&d);
  std::sort(sorted.begin(), sorted.end(), [](const Drive* a, const Drive* b) { return a->letter < b->letter; });
  auto floppy = [](const Drive& d) { return d.type == DriveType::Removable && d.kind == DriveKind::Folder; };
  auto disk = [&](const Drive& d) {
    return (d.type == DriveType::Fixed || d.type == DriveType::Removable) && !floppy(d);
  };
  int floppies = 0, cdroms = 0, ramdisks = 0, disks = 0;
  for (const Drive* d : sorted) {
    // Only drives with earlier letters are counted, which gives each kind its own numbering in
    // letter order.
    if (d->letter == drive.letter) break;
    floppies += floppy(*d);
    cdroms += d->type == DriveType::CdRom;
    ramdisks += d->type == DriveType::RamDisk;
    disks += disk(*d);
  }
  if (floppy(drive)) return Numbered(u"\\Device\\Floppy", floppies);
  switch (drive.type) {
    case DriveType::CdRom: return Numbered(u"\\Device\\CdRom", cdroms);
    case DriveType::RamDisk: return Numbered(u"\\Device\\Ramdisk", ramdisks);
    case DriveType::Remote:
      return u"\\Device\\LanmanRedirector\\;" + std::u16string(1, static_cast<char16_t>(drive.letter)) + u":0";
    // Hard-disk volumes are numbered from 1, while floppies, CD-ROMs and RAM disks are numbered
    // from 0.
    default: return Numbered(u"\\Device\\HarddiskVolume", disks + 1);
  }
}

}  // namespace

BOOL GetDiskFreeSpaceW(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                       LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters) {
  // This form resolves a root through DriveOfRoot and reports a bad root as ERROR_INVALID_NAME,
  // while the Ex form takes any path through DriveOfPath.
  auto letter = vh::win32::DriveOfRoot(lpRootPathName);
  if (!letter) return FailWithError(ERROR_INVALID_NAME);
  const Drive* drive = FindDrive(*letter);
  if (drive == nullptr) return FailWithError(ERROR_PATH_NOT_FOUND);
  SpaceFacts facts;
  if (NTSTATUS status = QuerySpace(*drive, facts); NtError(status)) return FailWithStatus(status);
  Store(lpSectorsPerCluster, facts.sectorsPerUnit);
  Store(lpBytesPerSector, facts.bytesPerSector);
  Store(lpNumberOfFreeClusters, Clamp32(facts.freeUnits));
  Store(lpTotalNumberOfClusters, Clamp32(facts.totalUnits));
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  auto letter = vh::win32::DriveOfPath(lpDirectoryName);
  if (!letter) return FailWithError(ERROR_PATH_NOT_FOUND);
  const Drive* drive = FindDrive(*letter);
  if (drive == nullptr) return FailWithError(ERROR_PATH_NOT_FOUND);
  SpaceFacts facts;
  if (NTSTATUS status = QuerySpace(*drive, facts); NtError(status)) return FailWithStatus(status);
  // The unit size in bytes is sectors times sector size; for example, 8 × 512 = 4096, so 1000 free
  // units report 4,096,000 free bytes.
  ULONGLONG unit = static_cast<ULONGLONG>(facts.sectorsPerUnit) * facts.bytesPerSector;
  if (lpFreeBytesAvailableToCaller != nullptr) lpFreeBytesAvailableToCaller->QuadPart = facts.freeUnits * unit;
  if (lpTotalNumberOfBytes != nullptr) lpTotalNumberOfBytes->QuadPart = facts.totalUnits * unit;
  // The bytes free to the caller and the total free bytes both come from the same free-unit count.
  if (lpTotalNumberOfFreeBytes != nullptr) lpTotalNumberOfFreeBytes->QuadPart = facts.freeUnits * unit;
  return TRUE;
}

UINT GetDriveTypeW(LPCWSTR lpRootPathName) {
  auto letter = vh::win32::DriveOfRoot(lpRootPathName);
  const Drive* drive = letter ? FindDrive(*letter) : nullptr;
  // A root that cannot be resolved and a letter with no configured drive both give
  // DRIVE_NO_ROOT_DIR.
  if (drive == nullptr) return DRIVE_NO_ROOT_DIR;
  switch (drive->type) {
    case DriveType::Fixed: return DRIVE_FIXED;
    case DriveType::Removable: return DRIVE_REMOVABLE;
    case DriveType::CdRom: return DRIVE_CDROM;
    case DriveType::RamDisk: return DRIVE_RAMDISK;
    case DriveType::Remote: return DRIVE_REMOTE;
  }
  // This point is reached only for a drive type that the switch does not list.
  return DRIVE_UNKNOWN;
}

BOOL GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
  auto letter = vh::win32::DriveOfRoot(lpRootPathName);
  if (!letter) return FailWithError(ERROR_INVALID_NAME);
  const Drive* drive = FindDrive(*letter);
  if (drive == nullptr) return FailWithError(ERROR_PATH_NOT_FOUND);
  std::u16string label;
  std::u16string fileSystem = u"HOSTFS";
  // These defaults are what non-Volume drives report: an empty label, the file-system name
  // "HOSTFS", serial 0, no flags and 255-character names.
  DWORD serial = 0, flags = 0, maxComponent = 255;
  if (drive->kind == DriveKind::Volume) {
    std::vector<BYTE> volume, attributes;
    if (NTSTATUS s = QueryVolume(*drive, FileFsVolumeInformation, volume); NtError(s)) return FailWithStatus(s);
    if (NTSTATUS s = QueryVolume(*drive, FileFsAttributeInformation, attributes); NtError(s)) {
      return FailWithStatus(s);
    }
    // Both records must at least hold their fixed parts before any field is read.
    if (volume.size() < kLabelAt || attributes.size() < FILE_FS_ATTRIBUTE_INFORMATION_HEADER) {
      return FailWithError(ERROR_INVALID_DATA);
    }
    ULONG labelBytes = 0;
    std::memcpy(&serial, volume.data() + kSerialAt, sizeof serial);
    std::memcpy(&labelBytes, volume.data() + kLabelLengthAt, sizeof labelBytes);
    // The stated label length is cut to the bytes actually returned, and an odd byte is dropped by
    // the division into characters.
    labelBytes = std::min<ULONG>(labelBytes, static_cast<ULONG>(volume.size() - kLabelAt));
    label.resize(labelBytes / sizeof(WCHAR));
    std::memcpy(label.data(), volume.data() + kLabelAt, label.size() * sizeof(WCHAR));
    FILE_FS_ATTRIBUTE_INFORMATION header;
    std::memcpy(&header, attributes.data(), FILE_FS_ATTRIBUTE_INFORMATION_HEADER);
    flags = header.FileSystemAttributes;
    maxComponent = static_cast<DWORD>(header.MaximumComponentNameLength);
    // The file-system name length is cut in the same way to the bytes returned after the header.
    ULONG nameBytes = std::min<ULONG>(header.FileSystemNameLength,
                                      static_cast<ULONG>(attributes.size() - FILE_FS_ATTRIBUTE_INFORMATION_HEADER));
    fileSystem.resize(nameBytes / sizeof(WCHAR));
    std::memcpy(fileSystem.data(), attributes.data() + FILE_FS_ATTRIBUTE_INFORMATION_HEADER,
                fileSystem.size() * sizeof(WCHAR));
  }
  // A buffer that is too small fails the call before any number is stored, but the label may
  // already have been copied when only the file-system buffer is too small.
  if (!CopyOut(label, lpVolumeNameBuffer, nVolumeNameSize) ||
      !CopyOut(fileSystem, lpFileSystemNameBuffer, nFileSystemNameSize)) {
    return FailWithError(ERROR_BAD_LENGTH);
  }
  Store(lpVolumeSerialNumber, serial);
  Store(lpMaximumComponentLength, maxComponent);
  Store(lpFileSystemFlags, flags);
  return TRUE;
}

DWORD QueryDosDeviceW(LPCWSTR lpDeviceName, LPWSTR lpTargetPath, DWORD ucchMax) {
  std::u16string list;
  // A null name lists every drive as "X:" with its own terminator, in letter order; for example,
  // drives C and D give "C:\0D:\0" before the final terminator.
  if (lpDeviceName == nullptr) {
    std::vector<char> letters;
    for (const auto& d : Process::Current().machine().config().drives) letters.push_back(d.letter);
    std::sort(letters.begin(), letters.end());
    for (char l : letters) list += std::u16string{static_cast<char16_t>(l), u':', u'\0'};
  } else {
    std::u16string_view name(lpDeviceName);
    const Drive* drive = nullptr;
    // Only the bare "X:" form with an ASCII letter is looked up, and the letter's case is passed
    // on unchanged.
    if (name.size() == 2 && name[1] == u':' && name[0] < 0x80) drive = FindDrive(static_cast<char>(name[0]));
    if (drive == nullptr) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    list = DeviceOf(*drive) + u'\0';
  }
  // The extra terminator closes the list, so a single device name ends in two nulls.
  list += u'\0';
  if (lpTargetPath == nullptr || list.size() > ucchMax) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(list.begin(), list.end(), lpTargetPath);
  // The count includes every terminator; for example, the C-and-D list is 7 characters.
  return static_cast<DWORD>(list.size());
}
