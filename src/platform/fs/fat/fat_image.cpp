/*
 * Opens a FAT drive's image file or block device once and reads and writes it with positioned
 * calls, so no file offset is shared between requests. The size taken at open bounds every read
 * and write, and the descriptor is closed when the object is destroyed.
 */
#include "fs/fat/fat_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "machine/host_file.h"

namespace vh::fat {

NTSTATUS FatImage::Open(const Drive& drive, Access access, std::unique_ptr<FatImage>& out) {
  const bool writable = access == Access::ReadWrite;
  int fd = ::open(drive.path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  // A writable open refused for permission or a read-only medium is reported as write protection
  // rather than as a plain host error.
  if (fd < 0 && writable && (errno == EACCES || errno == EROFS || errno == EPERM)) return STATUS_MEDIA_WRITE_PROTECTED;
  if (fd < 0) return errno == ENOENT ? STATUS_NO_SUCH_DEVICE : StatusFromErrno(errno);
  struct stat st {};
  std::uint64_t size = 0;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return StatusFromErrno(error);
  }
  if (S_ISBLK(st.st_mode)) {
    // If the kernel cannot give a block device's size, the size stays 0 and every later read and
    // write is refused as out of range.
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) size = 0;
  } else {
    size = static_cast<std::uint64_t>(st.st_size);
  }
  out.reset(new FatImage(fd, size, writable));
  return STATUS_SUCCESS;
}

FatImage::~FatImage() { ::close(fd_); }

NTSTATUS FatImage::Read(std::uint64_t offset, void* buffer, std::size_t length) const {
  // The offset is checked first so that size_ - offset cannot wrap; with size_ 1000, offset 900
  // and length 200 the read is refused.
  if (offset > size_ || length > size_ - offset) return STATUS_DISK_CORRUPT_ERROR;
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return StatusFromErrno(errno);
    // When pread returns 0 before all bytes have arrived, the file has ended early.
    if (n == 0) return STATUS_DISK_CORRUPT_ERROR;
    done += static_cast<std::size_t>(n);
  }
  return STATUS_SUCCESS;
}

NTSTATUS FatImage::Write(std::uint64_t offset, const void* buffer, std::size_t length) {
  if (!writable_) return STATUS_MEDIA_WRITE_PROTECTED;
  if (offset > size_ || length > size_ - offset) return STATUS_DISK_CORRUPT_ERROR;
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return StatusFromErrno(errno);
    done += static_cast<std::size_t>(n);
  }
  return STATUS_SUCCESS;
}

NTSTATUS FatImage::Flush() { return ::fsync(fd_) == 0 ? STATUS_SUCCESS : StatusFromErrno(errno); }

}  // namespace vh::fat
