// The bytes of a FAT volume drive's image file or block device, read at byte
// offsets through the host file system for the FAT driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/machine_config.h"
#include "ntstatus.h"

namespace vh::fat {

class FatImage {
 public:
  // A failure status when the image cannot be opened.
  static NTSTATUS Open(const Drive& drive, std::unique_ptr<FatImage>& out);
  ~FatImage();
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  std::uint64_t size() const { return size_; }
  // Reads every byte asked for; STATUS_DISK_CORRUPT_ERROR when the range
  // passes the image's end (a volume cut short).
  NTSTATUS Read(std::uint64_t offset, void* buffer, std::size_t length) const;

 private:
  FatImage(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  int fd_;
  std::uint64_t size_;
};

}  // namespace vh::fat
