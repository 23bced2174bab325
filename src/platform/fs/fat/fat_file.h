// A file or directory opened on a FAT volume drive. It holds the file's path,
// not a mount: every read, write, size query or flush mounts the volume for
// that request alone and finds the file again, so the program's own raw
// writes to the volume between requests are always seen. A file no longer
// found there answers STATUS_FILE_INVALID. An empty path is the root
// directory.
#pragma once

#include <string>
#include <vector>

#include "fs/fat/fat_entries.h"
#include "machine/kernel_object.h"
#include "machine/machine_config.h"

namespace vh {

class FatFile : public FileObject {
 public:
  // options: the create options of the open (write-through, delete on close).
  FatFile(const Drive& drive, std::vector<std::u16string> path, bool directory, ACCESS_MASK access, ULONG options);
  ~FatFile() override;
  FatFile(const FatFile&) = delete;
  FatFile& operator=(const FatFile&) = delete;

  NTSTATUS Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Flush() override;
  NTSTATUS QuerySize(std::uint64_t& size) override;
  // The retrieval pointers of the file's or directory's chain.
  NTSTATUS FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                     std::uint32_t& returned) override;

 private:
  // Mounts the volume and finds the file on it.
  NTSTATUS Find(fat::FatImage::Access access, fat::FatVolume& volume, fat::FatEntry& entry);

  Drive drive_;
  std::vector<std::u16string> path_;
  bool directory_;
  bool writeThrough_;
  bool deleteOnClose_;
  std::int64_t position_ = 0;
};

}  // namespace vh
