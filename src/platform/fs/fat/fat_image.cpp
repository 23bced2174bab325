#include "fs/fat/fat_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "machine/host_file.h"

namespace vh::fat {

NTSTATUS FatImage::Open(const Drive& drive, std::unique_ptr<FatImage>& out) {
  int fd = ::open(drive.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? STATUS_NO_SUCH_DEVICE : StatusFromErrno(errno);
  struct stat st {};
  std::uint64_t size = 0;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return StatusFromErrno(error);
  }
  if (S_ISBLK(st.st_mode)) {
    if (::ioctl(fd, BLKGETSIZE64, &size) != 0) size = 0;
  } else {
    size = static_cast<std::uint64_t>(st.st_size);
  }
  out.reset(new FatImage(fd, size));
  return STATUS_SUCCESS;
}

FatImage::~FatImage() { ::close(fd_); }

NTSTATUS FatImage::Read(std::uint64_t offset, void* buffer, std::size_t length) const {
  if (offset > size_ || length > size_ - offset) return STATUS_DISK_CORRUPT_ERROR;
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_, bytes + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return StatusFromErrno(errno);
    if (n == 0) return STATUS_DISK_CORRUPT_ERROR;
    done += static_cast<std::size_t>(n);
  }
  return STATUS_SUCCESS;
}

}  // namespace vh::fat
