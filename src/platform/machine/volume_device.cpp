/*
 * Opens a drive's image file or block device and serves sector-aligned reads and writes at byte
 * offsets with pread and pwrite. Open picks read or write mode, tries O_DIRECT when no buffering
 * is asked for, and measures the size. Direct reads go through a VolumeReadAhead whose device
 * callback is ReadHost. If the host refuses a direct transfer, the descriptor drops back to
 * buffered I/O. Modelled read time is charged to a virtual clock, and file-system requests go to a
 * driver mounted for each request.
 */
#include "machine/volume_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "machine/clock.h"
#include "machine/host_file.h"
#include "machine/process.h"

namespace vh {
namespace {

// An image file that no one may write is a write-protected medium, also
// for a machine run by the host's superuser.
bool WriteProtected(const Drive& drive) {
  struct stat st {};
  // Zero in all three write bits (owner, group, others) counts as protected; mode 0444, for
  // example, passes.
  return ::stat(drive.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

}  // namespace

NTSTATUS VolumeDevice::Open(const Drive& drive, const FileSystems& fileSystems, ACCESS_MASK access, bool noBuffering,
                            Clock* clock, std::shared_ptr<VolumeDevice>& out) {
  FileObject probe(access);
  // This is decided before open, because the host superuser could otherwise open the image for
  // writing anyway.
  if (probe.CanWrite() && WriteProtected(drive)) return STATUS_MEDIA_WRITE_PROTECTED;
  int flags = (probe.CanWrite() ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd = -1;
  bool direct = false;
  if (noBuffering) {
    fd = ::open(drive.path.c_str(), flags | O_DIRECT);
    // direct is set only when the O_DIRECT open succeeded; otherwise the plain open below is
    // tried.
    direct = fd >= 0;
  }
  if (fd < 0) fd = ::open(drive.path.c_str(), flags);
  if (fd < 0) return errno == ENOENT ? STATUS_NO_SUCH_DEVICE : StatusFromErrno(errno);
  struct stat st {};
  std::int64_t size = 0;
  // For a block device the size comes from BLKGETSIZE64 and stays 0 if that ioctl fails. If fstat
  // itself fails, st remains zeroed and the size is 0.
  if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
    std::uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) size = static_cast<std::int64_t>(bytes);
  } else {
    size = st.st_size;
  }
  // The constructor is private, so the object is built with new and not make_shared.
  out.reset(new VolumeDevice(drive, fileSystems, access, fd, direct, noBuffering, size, clock));
  return STATUS_SUCCESS;
}

VolumeDevice::VolumeDevice(const Drive& drive, FileSystems fileSystems, ACCESS_MASK access, int fd, bool direct,
                           bool noBuffering, std::int64_t size, Clock* clock)
    : FileObject(access),
      drive_(drive),
      fileSystems_(std::move(fileSystems)),
      fd_(fd),
      direct_(direct),
      noBuffering_(noBuffering),
      size_(size),
      clock_(clock),
      readAhead_(direct ? std::make_unique<VolumeReadAhead>(
                              drive.path, size,
                              [this](void* b, std::uint32_t l, std::int64_t o, std::uint32_t& d) {
                                return ReadHost(b, l, o, d);
                              })
                        : nullptr) {}

// Members are destroyed only after this body runs, so readAhead_ is reset explicitly before fd_ is
// closed.
VolumeDevice::~VolumeDevice() {
  // Its helper may be reading the image.
  readAhead_.reset();
  ::close(fd_);
}

NTSTATUS VolumeDevice::CheckRequest(const void* buffer, std::uint32_t length, std::int64_t offset) const {
  const std::int64_t sector = drive_.sectorSize;
  // With 512-byte sectors, offset 1024 and length 4096 pass, while offset 100 is refused. A zero
  // length passes.
  if (offset < 0 || offset % sector != 0 || length % sector != 0) return STATUS_INVALID_PARAMETER;
  // Buffer alignment is checked whenever no buffering was asked for, even if the O_DIRECT open
  // failed.
  if (noBuffering_ && reinterpret_cast<std::uintptr_t>(buffer) % static_cast<std::uintptr_t>(sector) != 0) {
    return STATUS_INVALID_PARAMETER;
  }
  return STATUS_SUCCESS;
}

bool VolumeDevice::FallBackToBuffered() {
  if (!direct_) return false;
  int flags = ::fcntl(fd_, F_GETFL);
  // Clears O_DIRECT on the descriptor that is already open. Once direct_ is false, Read also stops
  // using the read-ahead.
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT) != 0) return false;
  direct_ = false;
  return true;
}

NTSTATUS VolumeDevice::Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  done = 0;
  if (!CanRead()) return STATUS_ACCESS_DENIED;
  if (NTSTATUS s = CheckRequest(buffer, length, offset); NtError(s)) return s;
  if (offset >= size_) return STATUS_END_OF_FILE;
  // A read crossing the end is shortened. With size 10240, offset 8192 and length 4096, wanted is
  // 2048.
  std::uint32_t wanted = static_cast<std::uint32_t>(std::min<std::int64_t>(length, size_ - offset));
  NTSTATUS status = STATUS_SUCCESS;
  // After a fallback, direct_ is false, so reads bypass the read-ahead even though it still
  // exists.
  if (readAhead_ && direct_) {
    status = readAhead_->Read(buffer, wanted, offset, done);
  } else {
    status = ReadHost(buffer, wanted, offset, done);
  }
  if (NtError(status)) return status;
  // Time is charged for the bytes delivered, also when they came from read-ahead memory.
  SpendReadTime(done);
  return STATUS_SUCCESS;
}

NTSTATUS VolumeDevice::ReadHost(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  done = 0;
  // Counts calls, including those the read-ahead makes, not the individual preads.
  ++hostReads_;
  auto* bytes = static_cast<char*>(buffer);
  while (done < length) {
    ssize_t n = ::pread(fd_, bytes + done, length - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    // EINVAL is taken as a refused direct transfer: after a successful fallback the same range is
    // retried buffered.
    if (n < 0 && errno == EINVAL && FallBackToBuffered()) continue;
    if (n < 0) return StatusFromErrno(errno);
    // Zero means end of file, so done may end below length.
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return STATUS_SUCCESS;
}

void VolumeDevice::SpendReadTime(std::uint32_t bytes) {
  if (clock_ == nullptr || !clock_->is_virtual()) return;
  // The access time is converted to ticks, then the transfer time is added. For example, 4096
  // bytes at 4,096,000 bytes per second add a thousandth of kTicksPerSecond.
  std::int64_t ticks = static_cast<std::int64_t>(drive_.accessMicroseconds) * (Clock::kTicksPerSecond / 1'000'000);
  // A zero rate adds no transfer time and avoids a division by zero.
  if (drive_.transferBytesPerSecond != 0) {
    ticks += static_cast<std::int64_t>(bytes * static_cast<std::uint64_t>(Clock::kTicksPerSecond) /
                                       drive_.transferBytesPerSecond);
  }
  clock_->Delay(ticks);
}

NTSTATUS VolumeDevice::Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  done = 0;
  if (!CanWrite()) return STATUS_ACCESS_DENIED;
  if (NTSTATUS s = CheckRequest(buffer, length, offset); NtError(s)) return s;
  // A volume never grows: a write that would pass its end is refused whole.
  if (offset + length > size_) return STATUS_END_OF_FILE;
  // The process's volume-write gate may refuse before any byte is written.
  if (NTSTATUS s = Process::Current().volumeWrites().BeforeWrite(); NtError(s)) return s;
  // Drops the read-ahead's cached block before the data under it changes.
  if (readAhead_) readAhead_->Written();
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < length) {
    ssize_t n = ::pwrite(fd_, bytes + done, length - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL && FallBackToBuffered()) continue;
    // A zero-byte write is reported through ENOSPC.
    if (n <= 0) return StatusFromErrno(n < 0 ? errno : ENOSPC);
    done += static_cast<std::uint32_t>(n);
  }
  return STATUS_SUCCESS;
}

// Everything written before is on the medium once the flush returns. The
// image's times are not part of the volume, so the data flush spares the
// synchronous inode write that a full one adds to every flush of the image.
NTSTATUS VolumeDevice::Flush() {
  if (!CanWrite()) return STATUS_ACCESS_DENIED;
  return ::fdatasync(fd_) == 0 ? STATUS_SUCCESS : StatusFromErrno(errno);
}

NTSTATUS VolumeDevice::FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out,
                                 std::uint32_t outLength, std::uint32_t& returned) {
  returned = 0;
  NTSTATUS status = STATUS_SUCCESS;
  // The file system is mounted for each request, and a mount failure's status is returned as it
  // is.
  auto driver = fileSystems_.Mount(drive_, status);
  if (!driver) return status;
  return driver->FsControl(code, in, inLength, out, outLength, returned);
}

NTSTATUS VolumeDevice::QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                              std::uint32_t& returned) {
  returned = 0;
  NTSTATUS status = STATUS_SUCCESS;
  auto driver = fileSystems_.Mount(drive_, status);
  if (!driver) return status;
  return driver->QueryVolumeInformation(infoClass, out, outLength, returned);
}

}  // namespace vh
