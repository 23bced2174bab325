// A file or directory opened on an NTFS volume drive. It holds the file's
// reference, not a mount: a read asks the volume's held mount, which is made
// afresh after any write to the volume, and a write mounts the volume
// read-write for that request alone, so the program's own raw writes to the
// volume between requests are always seen.
#pragma once

#include "fs/ntfs/ntfs_entries.h"
#include "machine/kernel_object.h"
#include "machine/machine_config.h"

namespace vh {

class NtfsFile : public FileObject {
 public:
  // options: the create options of the open (write-through, delete on close).
  NtfsFile(const Drive& drive, const NtfsEntry& entry, ACCESS_MASK access, ULONG options);
  ~NtfsFile() override;
  NtfsFile(const NtfsFile&) = delete;
  NtfsFile& operator=(const NtfsFile&) = delete;

  NTSTATUS Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Flush() override;
  NTSTATUS QuerySize(std::uint64_t& size) override;

 private:
  Drive drive_;
  NtfsEntry entry_;
  bool writeThrough_;
  bool deleteOnClose_;
  std::int64_t position_ = 0;
};

}  // namespace vh
