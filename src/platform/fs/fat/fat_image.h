// The bytes of a FAT volume drive's image file or block device, read and
// written at byte offsets through the host file system for the FAT driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/machine_config.h"
#include "ntstatus.h"

namespace vh::fat {

class FatImage {
 public:
  enum class Access { ReadOnly, ReadWrite };

  // A failure status when the image cannot be opened; for writing,
  // STATUS_MEDIA_WRITE_PROTECTED when the host will not let it be written.
  static NTSTATUS Open(const Drive& drive, Access access, std::unique_ptr<FatImage>& out);
  ~FatImage();
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  std::uint64_t size() const { return size_; }
  // Reads every byte asked for; STATUS_DISK_CORRUPT_ERROR when the range
  // passes the image's end (a volume cut short).
  NTSTATUS Read(std::uint64_t offset, void* buffer, std::size_t length) const;
  // Writes every byte, inside the image only; an image opened for reading
  // refuses with STATUS_MEDIA_WRITE_PROTECTED.
  NTSTATUS Write(std::uint64_t offset, const void* buffer, std::size_t length);
  // Brings what was written to stable storage.
  NTSTATUS Flush();

 private:
  FatImage(int fd, std::uint64_t size, bool writable) : fd_(fd), size_(size), writable_(writable) {}

  int fd_;
  std::uint64_t size_;
  bool writable_;
};

}  // namespace vh::fat
