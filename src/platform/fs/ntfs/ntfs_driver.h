// What the system's NTFS file system answers for a volume drive, built on
// libntfs-3g. A driver lives for one request: it is made with the volume's
// held read-only mount (see ntfs_held_mount.h), and a request that writes
// drops that mount, mounts the volume read-write and unmounts it cleanly
// before answering.
#pragma once

#include <memory>

#include "fs/file_system_driver.h"
#include "fs/ntfs/ntfs_entries.h"
#include "fs/ntfs/ntfs_held_mount.h"
#include "fs/ntfs/ntfs_volume.h"

namespace vh {

class NtfsDriver : public FileSystemDriver {
 public:
  NtfsDriver(const Drive& drive, HeldNtfsMount readOnlyMount) : drive_(drive), held_(std::move(readOnlyMount)) {}

  NTSTATUS FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                     std::uint32_t& returned) override;
  NTSTATUS QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                  std::uint32_t& returned) override;
  NTSTATUS OpenFile(const std::vector<std::u16string>& path, const OpenRequest& request,
                    std::shared_ptr<FileObject>& out, ULONG_PTR& information) override;
  NTSTATUS DeleteFile(const std::vector<std::u16string>& path) override;

 private:
  // The read-write mount of a request that changes the volume, else the held one.
  const NtfsVolume& volume() const { return writable_ ? *writable_ : held_.volume(); }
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
  HeldNtfsMount held_;
  std::unique_ptr<NtfsVolume> writable_;
};

}  // namespace vh
