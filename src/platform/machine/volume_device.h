// The raw device of a volume drive: an image file or block device read and
// written at byte offsets. Offsets and lengths must be whole sectors; without
// intermediate buffering the buffer must also start on a sector boundary,
// and the host file is opened for direct I/O where the host allows it.
// On the virtual clock a read costs the time the drive's settings model,
// also when the drive's read-ahead serves it.
#pragma once

#include <atomic>
#include <memory>

#include "machine/file_systems.h"
#include "machine/kernel_object.h"
#include "machine/machine_config.h"
#include "machine/volume_read_ahead.h"

namespace vh {

class Clock;

class VolumeDevice : public FileObject {
 public:
  // Opens the drive's image; a failure status when it cannot be opened:
  // STATUS_MEDIA_WRITE_PROTECTED for writing to an image file without
  // write permission for anyone.
  // Volume requests go to the file system that fileSystems mount. Reads
  // advance the clock, when it is virtual, by their modelled time.
  static NTSTATUS Open(const Drive& drive, const FileSystems& fileSystems, ACCESS_MASK access, bool noBuffering,
                       Clock* clock, std::shared_ptr<VolumeDevice>& out);
  ~VolumeDevice() override;

  const Drive& drive() const { return drive_; }
  std::int64_t size() const { return size_; }
  bool direct() const { return direct_; }
  // The reads this device has asked of the host.
  std::uint64_t hostReads() const { return hostReads_; }

  NTSTATUS Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Flush() override;
  // Answered by the volume's file system, mounted for the request.
  NTSTATUS FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                     std::uint32_t& returned) override;
  NTSTATUS QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                  std::uint32_t& returned) override;

 private:
  VolumeDevice(const Drive& drive, FileSystems fileSystems, ACCESS_MASK access, int fd, bool direct, bool noBuffering,
               std::int64_t size, Clock* clock);
  NTSTATUS CheckRequest(const void* buffer, std::uint32_t length, std::int64_t offset) const;
  // Direct I/O refused by the host for this request: go on buffered.
  bool FallBackToBuffered();
  // The host's read of the image, without the read-ahead.
  NTSTATUS ReadHost(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done);
  // The drive's access time and the transfer of the bytes read, on the virtual clock.
  void SpendReadTime(std::uint32_t bytes);

  Drive drive_;
  FileSystems fileSystems_;
  int fd_;
  std::atomic<bool> direct_;
  bool noBuffering_;
  std::int64_t size_;
  Clock* clock_;
  std::atomic<std::uint64_t> hostReads_ = 0;
  // Direct reads only: buffered ones have the host's own.
  std::unique_ptr<VolumeReadAhead> readAhead_;
};

}  // namespace vh
