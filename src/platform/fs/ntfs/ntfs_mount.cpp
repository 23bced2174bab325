/*
 * Maps libntfs-3g errno values to native statuses and wraps mounting, unmounting and flushing a
 * drive's image. A failed read-write mount is probed read-only to tell a volume that won't be
 * written from a damaged one.
 */
#include "fs/ntfs/ntfs_mount.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "machine/host_file.h"

namespace vh {
namespace {

// A volume that libntfs-3g cannot mount is damaged, whatever part of it the
// library tripped over.
NTSTATUS MountStatus(int error) { return error == ENOMEM ? STATUS_NO_MEMORY : STATUS_DISK_CORRUPT_ERROR; }

}  // namespace

// Example: EIO becomes STATUS_DISK_CORRUPT_ERROR, and EFBIG or EOVERFLOW become STATUS_DISK_FULL;
// other values go to StatusFromErrno.
NTSTATUS NtfsStatus(int error) {
  switch (error) {
    case 0: return STATUS_SUCCESS;
    case EIO: return STATUS_DISK_CORRUPT_ERROR;
    case ESTALE: return STATUS_FILE_INVALID;
    case EFBIG:
    case EOVERFLOW: return STATUS_DISK_FULL;
    default: return StatusFromErrno(error);
  }
}

NTSTATUS MountNtfsVolume(const Drive& drive, NtfsVolume::Access access, std::unique_ptr<NtfsVolume>& out) {
  int error = NtfsVolume::Mount(drive.path, access, out);
  if (error == 0) return STATUS_SUCCESS;
  // If a read-only mount then works, the volume can be read but not written. The probe mount is
  // dropped when `reader` goes out of scope.
  if (access == NtfsVolume::Access::ReadWrite && error != ENOMEM) {
    std::unique_ptr<NtfsVolume> reader;
    if (NtfsVolume::Mount(drive.path, NtfsVolume::Access::ReadOnly, reader) == 0) return STATUS_MEDIA_WRITE_PROTECTED;
  }
  return MountStatus(error);
}

NTSTATUS UnmountNtfsVolume(std::unique_ptr<NtfsVolume>& volume, NTSTATUS status) {
  if (!volume) return status;
  int error = volume->Unmount();
  volume.reset();
  // Example: a write that failed with disk full keeps that status whatever the unmount does. A
  // success followed by an unmount EIO becomes STATUS_DISK_CORRUPT_ERROR.
  return NtError(status) || error == 0 ? status : NtfsStatus(error);
}

NTSTATUS FlushNtfsVolume(const Drive& drive) {
  int fd = ::open(drive.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  int result = ::fsync(fd);
  // errno is saved before close can overwrite it.
  int error = errno;
  ::close(fd);
  return result == 0 ? STATUS_SUCCESS : StatusFromErrno(error);
}

}  // namespace vh
