/*
 * Mounts NTFS volumes and answers the opening and deleting of files on them. MountNtfs first reads
 * the boot sector directly from the drive's image or device. It checks that the volume is NTFS,
 * matches the disk's sector size and fits on the device, and only then takes the held read-only
 * mount. Open resolves a path on whichever mount is current, switching to a read-write mount first
 * when the request may change the volume. OpenFile and DeleteFile pass every result through
 * Finish, so that mount is unmounted before they answer.
 */
#include "fs/ntfs/ntfs_driver.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fs/ntfs/ntfs_data.h"
#include "fs/ntfs/ntfs_file.h"
#include "fs/ntfs/ntfs_mount.h"
#include "fs/open_rules.h"
#include "machine/host_file.h"
#include "ntfile.h"

namespace vh {
namespace {

// The OEM name of an NTFS boot sector, at byte 3.
constexpr char kOemName[] = "NTFS    ";
constexpr std::size_t kOemOffset = 3;
constexpr std::size_t kOemLength = 8;
// Little-endian boot-sector fields: the two-byte bytes-per-sector count and the eight-byte
// total-sector count.
constexpr std::size_t kBytesPerSectorOffset = 0x0B;
constexpr std::size_t kTotalSectorsOffset = 0x28;

// Records below kNtfsFirstUserRecord are the volume's own metadata files.
bool SystemFile(const NtfsEntry& entry) { return NtfsRecordNumber(entry.reference) < kNtfsFirstUserRecord; }

// Reads the boot sector: whether it carries the NTFS name, its sector size,
// and whether the volume it describes fits on the device (a cut image does
// not). A failure status only when the image cannot be read at all.
NTSTATUS ReadBootSector(const Drive& drive, bool& ntfs, std::uint64_t& bytesPerSector, bool& fits) {
  ntfs = false;
  bytesPerSector = 0;
  fits = false;
  int fd = ::open(drive.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? STATUS_NO_SUCH_DEVICE : StatusFromErrno(errno);
  // The 48 bytes run from the start through the total-sector field; a shorter read is treated as
  // not NTFS.
  unsigned char boot[kTotalSectorsOffset + 8] = {};
  ssize_t n = ::pread(fd, boot, sizeof boot, 0);
  // Saved right after pread, because fstat and close may change errno.
  int error = errno;
  std::uint64_t deviceBytes = 0;
  struct stat st {};
  if (n >= 0 && ::fstat(fd, &st) == 0) {
    // A block device's size comes from the ioctl and a regular file's from st_size. When neither
    // is obtained, deviceBytes stays 0 and any nonzero sector count fails to fit.
    if (S_ISBLK(st.st_mode)) {
      ::ioctl(fd, BLKGETSIZE64, &deviceBytes);
    } else {
      deviceBytes = static_cast<std::uint64_t>(st.st_size);
    }
  }
  ::close(fd);
  if (n < 0) return StatusFromErrno(error);
  ntfs = n == static_cast<ssize_t>(sizeof boot) && std::memcmp(boot + kOemOffset, kOemName, kOemLength) == 0;
  if (!ntfs) return STATUS_SUCCESS;
  // The bytes 0x00, 0x02 give 512.
  bytesPerSector = boot[kBytesPerSectorOffset] | (boot[kBytesPerSectorOffset + 1] << 8);
  std::uint64_t totalSectors = 0;
  // Built from the most significant byte down, so the eighth byte ends up on top.
  for (int i = 7; i >= 0; --i) totalSectors = (totalSectors << 8) | boot[kTotalSectorsOffset + i];
  // 1,000,000 sectors of 512 bytes fit only on a device of at least 512,000,000 bytes. A sector
  // size of zero never fits.
  fits = bytesPerSector != 0 && totalSectors <= deviceBytes / bytesPerSector;
  return STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<FileSystemDriver> MountNtfs(const Drive& drive, NTSTATUS& status) {
  bool ntfs = false;
  std::uint64_t bytesPerSector = 0;
  bool fits = false;
  if (NTSTATUS s = ReadBootSector(drive, ntfs, bytesPerSector, fits); NtError(s)) {
    status = s;
    return nullptr;
  }
  // When the volume is not NTFS, no driver is returned and status is left as it was, so the next
  // file system in the list can be tried.
  if (!ntfs) return nullptr;
  // A volume laid out for another sector size than the disk's is not mounted.
  if (bytesPerSector != drive.sectorSize) {
    status = STATUS_UNRECOGNIZED_VOLUME;
    return nullptr;
  }
  if (!fits) {
    status = STATUS_DISK_CORRUPT_ERROR;
    return nullptr;
  }
  // The held read-only mount is taken only after every check on the boot sector has passed.
  HeldNtfsMount mount;
  if (NTSTATUS s = HeldNtfsMount::Take(drive, mount); NtError(s)) {
    status = s;
    return nullptr;
  }
  return std::make_shared<NtfsDriver>(drive, std::move(mount));
}

NTSTATUS NtfsDriver::MountWritable() {
  // The held read-only mount is dropped before the read-write mount is made. From then on,
  // volume() answers from writable_.
  held_.Drop();
  return MountNtfsVolume(drive_, NtfsVolume::Access::ReadWrite, writable_);
}

NTSTATUS NtfsDriver::Finish(NTSTATUS status) { return UnmountNtfsVolume(writable_, status); }

NTSTATUS NtfsDriver::OpenFile(const std::vector<std::u16string>& path, const OpenRequest& request,
                              std::shared_ptr<FileObject>& out, ULONG_PTR& information) {
  NtfsEntry entry;
  // Finish runs on Open's result whatever it is, so any read-write mount is gone before the file
  // object is made. The NtfsFile receives the drive and the entry, not a mount.
  NTSTATUS status = Finish(Open(path, request, entry, information));
  if (NtError(status)) return status;
  out = std::make_shared<NtfsFile>(drive_, entry, request.access, request.options);
  return status;
}

NTSTATUS NtfsDriver::Open(const std::vector<std::u16string>& path, const OpenRequest& request, NtfsEntry& entry,
                          ULONG_PTR& information) {
  const ULONG disposition = request.disposition;
  const bool wantsDirectory = (request.options & FILE_DIRECTORY_FILE) != 0;
  const bool wantsFile = (request.options & FILE_NON_DIRECTORY_FILE) != 0;
  const bool deleteOnClose = (request.options & FILE_DELETE_ON_CLOSE) != 0;
  // The NT dispositions run from FILE_SUPERSEDE (0) to FILE_OVERWRITE_IF (5), so a larger value is
  // refused, as is asking for a directory and a non-directory at once.
  if (disposition > FILE_OVERWRITE_IF || (wantsDirectory && wantsFile)) return STATUS_INVALID_PARAMETER;
  // Only a plain FILE_OPEN with no write access, no delete access and no delete-on-close stays on
  // the read-only mount.
  if (disposition != FILE_OPEN || WantsWrite(request.access) || WantsDelete(request.access) || deleteOnClose) {
    if (NTSTATUS s = MountWritable(); NtError(s)) return s;
  }
  int error = FindEntry(volume(), path, entry);
  if (error == ENOENT) {
    // A missing name fails for FILE_OPEN and FILE_OVERWRITE. FILE_SUPERSEDE, FILE_CREATE,
    // FILE_OPEN_IF and FILE_OVERWRITE_IF create it.
    if (disposition == FILE_OPEN || disposition == FILE_OVERWRITE) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (int e = CreateEntry(volume(), wantsDirectory, NewAttributes(request.attributes, wantsDirectory), entry)) {
      return NtfsStatus(e);
    }
    information = FILE_CREATED;
    return STATUS_SUCCESS;
  }
  if (error != 0) return NtfsStatus(error);
  // System files are refused before any disposition check, so even FILE_CREATE on one gets
  // STATUS_ACCESS_DENIED rather than a collision.
  if (SystemFile(entry)) return STATUS_ACCESS_DENIED;
  if (disposition == FILE_CREATE) return STATUS_OBJECT_NAME_COLLISION;
  if (entry.directory && wantsFile) return STATUS_FILE_IS_A_DIRECTORY;
  if (!entry.directory && wantsDirectory) return STATUS_NOT_A_DIRECTORY;
  // A directory can be neither opened for writing nor replaced.
  if (entry.directory && (WantsWrite(request.access) || Replaces(disposition))) return STATUS_FILE_IS_A_DIRECTORY;
  const bool readOnly = (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && deleteOnClose) return STATUS_CANNOT_DELETE;
  if (readOnly && (WantsWrite(request.access) || Replaces(disposition))) return STATUS_ACCESS_DENIED;
  if (!Replaces(disposition)) {
    information = FILE_OPENED;
    return STATUS_SUCCESS;
  }
  // A hidden or system file is replaced only by a caller that asks for
  // those attributes again.
  const std::uint32_t kept = entry.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // A hidden and system file asked for with only the hidden attribute gives request & kept =
  // hidden, which is not kept, so the replacement is refused.
  if ((request.attributes & kept) != kept) return STATUS_ACCESS_DENIED;
  // The data is truncated to zero before the attributes are reset; a failure in either ends the
  // request.
  if (int e = ResizeData(volume(), entry.reference, 0)) return NtfsStatus(e);
  entry.attributes = NewAttributes(request.attributes, false);
  if (int e = SetAttributes(volume(), entry.reference, entry.attributes)) return NtfsStatus(e);
  information = disposition == FILE_SUPERSEDE ? FILE_SUPERSEDED : FILE_OVERWRITTEN;
  return STATUS_SUCCESS;
}

NTSTATUS NtfsDriver::DeleteFile(const std::vector<std::u16string>& path) {
  NTSTATUS status = MountWritable();
  if (NtError(status)) return status;
  NtfsEntry entry;
  // Every path after MountWritable returns through Finish, so the read-write mount is always
  // unmounted.
  if (int error = FindEntry(volume(), path, entry)) return Finish(NtfsStatus(error));
  if (SystemFile(entry)) return Finish(STATUS_ACCESS_DENIED);
  if (entry.attributes & FILE_ATTRIBUTE_READONLY) return Finish(STATUS_CANNOT_DELETE);
  return Finish(NtfsStatus(DeleteEntry(volume(), entry)));
}

}  // namespace vh
