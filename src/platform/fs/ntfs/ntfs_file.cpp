/*
 * Serves read, write, size and flush requests for one NTFS entry, keeping the drive and the
 * entry's reference between requests. Reads and size queries take the volume's held mount for the
 * length of the call. Writes mount read-write for that call alone, unmount, then flush when
 * write-through was asked. position_ gives the offset for requests that pass a negative one, and
 * delete-on-close runs in the destructor through its own read-write mount.
 */
#include "fs/ntfs/ntfs_file.h"

#include "fs/ntfs/ntfs_data.h"
#include "fs/ntfs/ntfs_held_mount.h"
#include "fs/ntfs/ntfs_mount.h"
#include "ntfile.h"

namespace vh {

NtfsFile::NtfsFile(const Drive& drive, const NtfsEntry& entry, ACCESS_MASK access, ULONG options)
    : FileObject(access), drive_(drive), entry_(entry), writeThrough_((options & FILE_WRITE_THROUGH) != 0),
      deleteOnClose_((options & FILE_DELETE_ON_CLOSE) != 0) {}

// A destructor has nowhere to report a status, so mount and delete failures are dropped.
NtfsFile::~NtfsFile() {
  if (!deleteOnClose_) return;
  std::unique_ptr<NtfsVolume> volume;
  if (NtError(MountNtfsVolume(drive_, NtfsVolume::Access::ReadWrite, volume))) return;
  UnmountNtfsVolume(volume, NtfsStatus(DeleteEntry(*volume, entry_)));
}

NTSTATUS NtfsFile::Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  done = 0;
  if (entry_.directory) return STATUS_INVALID_DEVICE_REQUEST;
  if (!CanRead()) return STATUS_ACCESS_DENIED;
  // A negative offset means the current position.
  if (offset < 0) offset = position_;
  HeldNtfsMount mount;
  if (NTSTATUS s = HeldNtfsMount::Take(drive_, mount); NtError(s)) return s;
  if (NTSTATUS s = NtfsStatus(ReadData(mount.volume(), entry_.reference, offset, length, buffer, done)); NtError(s)) {
    return s;
  }
  // Zero bytes for a nonzero length means the offset is at or past the end; the position is left
  // as it was.
  if (done == 0 && length > 0) return STATUS_END_OF_FILE;
  position_ = offset + done;
  return STATUS_SUCCESS;
}

NTSTATUS NtfsFile::Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  done = 0;
  if (entry_.directory) return STATUS_INVALID_DEVICE_REQUEST;
  if (!CanWrite()) return STATUS_ACCESS_DENIED;
  // FILE_WRITE_TO_END_OF_FILE goes through to WriteData; any other negative offset uses the
  // position.
  if (offset != FILE_WRITE_TO_END_OF_FILE && offset < 0) offset = position_;
  if (length == 0) return STATUS_SUCCESS;
  std::unique_ptr<NtfsVolume> volume;
  if (NTSTATUS s = MountNtfsVolume(drive_, NtfsVolume::Access::ReadWrite, volume); NtError(s)) return s;
  NTSTATUS status = NtfsStatus(WriteData(*volume, entry_.reference, offset, length, buffer, done));
  // The volume is unmounted even after a failed write, and the write's failure is kept.
  status = UnmountNtfsVolume(volume, status);
  // An append leaves the position alone, since its offset is negative.
  if (offset >= 0) position_ = offset + done;
  if (!NtError(status) && writeThrough_) status = FlushNtfsVolume(drive_);
  return status;
}

NTSTATUS NtfsFile::QuerySize(std::uint64_t& size) {
  size = 0;
  if (entry_.directory) return STATUS_INVALID_DEVICE_REQUEST;
  HeldNtfsMount mount;
  if (NTSTATUS s = HeldNtfsMount::Take(drive_, mount); NtError(s)) return s;
  return NtfsStatus(DataSize(mount.volume(), entry_.reference, size));
}

NTSTATUS NtfsFile::Flush() {
  if (!CanWrite()) return STATUS_ACCESS_DENIED;
  return FlushNtfsVolume(drive_);
}

}  // namespace vh
