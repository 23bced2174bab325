/*
 * Maps host errno values to NT statuses and wraps host descriptors as file objects. HostFile reads
 * and writes at explicit offsets with pread and pwrite, and keeps its own position for calls that
 * pass a negative offset. On destruction it closes the descriptor and, when asked, deletes the
 * path. ConsoleStream passes reads and writes straight to the descriptor.
 */
#include "machine/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ntfile.h"

namespace vh {

NTSTATUS StatusFromErrno(int error) {
  switch (error) {
    case ENOENT: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ENOTDIR: return STATUS_OBJECT_PATH_NOT_FOUND;
    case EEXIST: return STATUS_OBJECT_NAME_COLLISION;
    case EACCES:
    case EPERM: return STATUS_ACCESS_DENIED;
    case EISDIR: return STATUS_FILE_IS_A_DIRECTORY;
    case ENOTEMPTY: return STATUS_DIRECTORY_NOT_EMPTY;
    case ENOSPC: return STATUS_DISK_FULL;
    case EROFS: return STATUS_MEDIA_WRITE_PROTECTED;
    case ENOMEM: return STATUS_NO_MEMORY;
    case EINVAL: return STATUS_INVALID_PARAMETER;
    case ENAMETOOLONG: return STATUS_OBJECT_NAME_INVALID;
    // Any errno not listed becomes STATUS_IO_DEVICE_ERROR.
    default: return STATUS_IO_DEVICE_ERROR;
  }
}

HostFile::HostFile(int fd, std::string path, ACCESS_MASK access, ULONG share, bool directory, bool deleteOnClose)
    : FileObject(access), fd_(fd), path_(std::move(path)), share_(share), directory_(directory),
      deleteOnClose_(deleteOnClose) {}

HostFile::~HostFile() {
  ::close(fd_);
  // Removal happens after the descriptor is closed, and a failed rmdir or unlink is not reported.
  if (deleteOnClose_) {
    if (directory_) {
      ::rmdir(path_.c_str());
    } else {
      ::unlink(path_.c_str());
    }
  }
}

NTSTATUS HostFile::Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  done = 0;
  if (directory_) return STATUS_INVALID_DEVICE_REQUEST;
  if (!CanRead()) return STATUS_ACCESS_DENIED;
  // A negative offset means the current position, which each successful read and write moves past
  // its bytes.
  if (offset < 0) offset = position_;
  ssize_t n;
  do {
    n = ::pread(fd_, buffer, length, offset);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return StatusFromErrno(errno);
  // Zero bytes for a non-empty request means the offset is at or past the end.
  if (n == 0 && length > 0) return STATUS_END_OF_FILE;
  done = static_cast<std::uint32_t>(n);
  position_ = offset + n;
  return STATUS_SUCCESS;
}

NTSTATUS HostFile::Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  done = 0;
  if (directory_) return STATUS_INVALID_DEVICE_REQUEST;
  if (!CanWrite()) return STATUS_ACCESS_DENIED;
  // For an append, fstat gives the current size at each write.
  if (offset == FILE_WRITE_TO_END_OF_FILE) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return StatusFromErrno(errno);
    offset = st.st_size;
  } else if (offset < 0) {
    offset = position_;
  }
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < length) {
    ssize_t n = ::pwrite(fd_, bytes + done, length - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    // A pwrite that writes nothing is reported as a full disk.
    if (n <= 0) return StatusFromErrno(n < 0 ? errno : ENOSPC);
    done += static_cast<std::uint32_t>(n);
  }
  position_ = offset + done;
  return STATUS_SUCCESS;
}

NTSTATUS HostFile::Flush() {
  if (!CanWrite()) return STATUS_ACCESS_DENIED;
  return ::fsync(fd_) == 0 ? STATUS_SUCCESS : StatusFromErrno(errno);
}

NTSTATUS HostFile::QuerySize(std::uint64_t& size) {
  size = 0;
  // A directory reports size zero.
  if (directory_) return STATUS_SUCCESS;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return StatusFromErrno(errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return STATUS_SUCCESS;
}

NTSTATUS ConsoleStream::Read(void* buffer, std::uint32_t length, std::int64_t, std::uint32_t& done) {
  done = 0;
  ssize_t n = ::read(fd_, buffer, length);
  if (n < 0) return StatusFromErrno(errno);
  if (n == 0 && length > 0) return STATUS_END_OF_FILE;
  done = static_cast<std::uint32_t>(n);
  return STATUS_SUCCESS;
}

NTSTATUS ConsoleStream::Write(const void* buffer, std::uint32_t length, std::int64_t, std::uint32_t& done) {
  // The stdio buffer is flushed first so text printed through stdout or stderr stays ahead of
  // these raw bytes.
  std::fflush(fd_ == 1 ? stdout : stderr);
  done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < length) {
    ssize_t n = ::write(fd_, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return StatusFromErrno(errno);
    done += static_cast<std::uint32_t>(n);
  }
  return STATUS_SUCCESS;
}

NTSTATUS ConsoleStream::Flush() {
  // For a descriptor other than 1 or 2, fflush(nullptr) flushes every output stream.
  std::fflush(fd_ == 1 ? stdout : fd_ == 2 ? stderr : nullptr);
  return STATUS_SUCCESS;
}

}  // namespace vh
