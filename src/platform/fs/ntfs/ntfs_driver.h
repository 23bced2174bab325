// What the system's NTFS file system answers for a volume drive, built on
// libntfs-3g. A driver lives for one request: it is made with the read-only
// mount that recognised the volume, and a request that writes replaces that
// mount with a read-write one and unmounts it cleanly before answering.
#pragma once

#include <memory>

#include "fs/file_system_driver.h"
#include "fs/ntfs/ntfs_entries.h"
#include "fs/ntfs/ntfs_volume.h"

namespace vh {

class NtfsDriver : public FileSystemDriver {
 public:
  NtfsDriver(const Drive& drive, std::unique_ptr<NtfsVolume> readOnlyMount)
      : drive_(drive), volume_(std::move(readOnlyMount)) {}

  NTSTATUS FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                     std::uint32_t& returned) override;
  NTSTATUS QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                  std::uint32_t& returned) override;
  NTSTATUS OpenFile(const std::vector<std::u16string>& path, const OpenRequest& request,
                    std::shared_ptr<FileObject>& out, ULONG_PTR& information) override;
  NTSTATUS DeleteFile(const std::vector<std::u16string>& path) override;

 private:
  // Makes the mount read-write, for a request that changes the volume.
  NTSTATUS MountWritable();
  // Ends a request: unmounts cleanly and keeps the first failure.
  NTSTATUS Finish(NTSTATUS status);
  NTSTATUS Open(const std::vector<std::u16string>& path, const OpenRequest& request, NtfsEntry& entry,
                ULONG_PTR& information);

  NTSTATUS GetVolumeBitmap(const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                           std::uint32_t& returned);
  NTSTATUS GetVolumeData(void* out, std::uint32_t outLength, std::uint32_t& returned);
  NTSTATUS GetFileRecord(const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                         std::uint32_t& returned);
  NTSTATUS IsVolumeDirty(void* out, std::uint32_t outLength, std::uint32_t& returned);

  Drive drive_;
  std::unique_ptr<NtfsVolume> volume_;
};

}  // namespace vh
