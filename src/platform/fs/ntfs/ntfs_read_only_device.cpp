/*
 * Gives libntfs-3g a device operations table over a plain host file descriptor held in d_private.
 * Open accepts read-only access alone and marks the device read-only and open. Every write fails
 * with EROFS, and Sync does nothing. The remaining operations pass straight to the matching POSIX
 * calls on the descriptor.
 */
#include "fs/ntfs/ntfs_read_only_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "libntfs3g.h"

namespace vh {
namespace {

// The descriptor is stored as an integer inside the pointer field, not as a pointer to memory.
int Fd(ntfs_device* device) { return static_cast<int>(reinterpret_cast<std::intptr_t>(device->d_private)); }

int Open(ntfs_device* device, int flags) {
  // Opening an already-open device is refused, so a second open cannot leak the first descriptor.
  if (NDevOpen(device)) {
    errno = EBUSY;
    return -1;
  }
  if ((flags & O_ACCMODE) != O_RDONLY) {
    errno = EROFS;
    return -1;
  }
  int fd = ::open(device->d_name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // A failed fstat just leaves the block flag unset; the open still succeeds.
  if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) NDevSetBlock(device);
  device->d_private = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
  NDevSetReadOnly(device);
  NDevSetOpen(device);
  return 0;
}

int Close(ntfs_device* device) {
  if (!NDevOpen(device)) {
    errno = EBADF;
    return -1;
  }
  int result = ::close(Fd(device));
  NDevClearOpen(device);
  device->d_private = nullptr;
  return result;
}

s64 Seek(ntfs_device* device, s64 offset, int whence) { return ::lseek(Fd(device), offset, whence); }

s64 Read(ntfs_device* device, void* buffer, s64 count) {
  return ::read(Fd(device), buffer, static_cast<size_t>(count));
}

s64 ReadAt(ntfs_device* device, void* buffer, s64 count, s64 offset) {
  return ::pread(Fd(device), buffer, static_cast<size_t>(count), offset);
}

s64 Write(ntfs_device*, const void*, s64) {
  errno = EROFS;
  return -1;
}

s64 WriteAt(ntfs_device*, const void*, s64, s64) {
  errno = EROFS;
  return -1;
}

// Nothing is ever written, so there is nothing to sync.
int Sync(ntfs_device*) { return 0; }

int Stat(ntfs_device* device, struct stat* buffer) { return ::fstat(Fd(device), buffer); }

int Control(ntfs_device* device, unsigned long request, void* argument) {
  return ::ioctl(Fd(device), request, argument);
}

}  // namespace

ntfs_device_operations* ReadOnlyDeviceOperations() {
  // The initializer is positional, so this order must match the fields of ntfs_device_operations.
  static ntfs_device_operations operations = {Open, Close, Seek, Read, Write, ReadAt, WriteAt, Sync, Stat, Control};
  return &operations;
}

}  // namespace vh
