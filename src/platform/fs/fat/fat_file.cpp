/*
 * Serves reads, writes, size queries and controls on an open FAT file or directory that keeps only
 * its drive, path, kind, options and position. Every call mounts the volume anew through Find,
 * which looks the path up again, so it sees any change made to the image since the open. A name
 * that is gone or has changed kind answers STATUS_FILE_INVALID. Calls that change the volume mount
 * it for writing, and the destructor deletes the entry when the open asked for delete-on-close.
 */
#include "fs/fat/fat_file.h"

#include "fs/fat/fat_data.h"
#include "fs/fat/fat_mount.h"
#include "fs/fat/fat_retrieval_pointers.h"
#include "ntfile.h"
#include "ntfsctl.h"

namespace vh {

FatFile::FatFile(const Drive& drive, std::vector<std::u16string> path, bool directory, ACCESS_MASK access,
                 ULONG options)
    : FileObject(access), drive_(drive), path_(std::move(path)), directory_(directory),
      writeThrough_((options & FILE_WRITE_THROUGH) != 0), deleteOnClose_((options & FILE_DELETE_ON_CLOSE) != 0) {}

FatFile::~FatFile() {
  // A failure here cannot be reported, so a lookup or delete that fails leaves the entry in place.
  if (!deleteOnClose_) return;
  fat::FatVolume volume;
  fat::FatEntry entry;
  if (NtError(Find(fat::FatImage::Access::ReadWrite, volume, entry))) return;
  fat::FatTable table(*volume.image, volume.geometry);
  fat::DeleteEntry(volume, table, entry);
}

NTSTATUS FatFile::Find(fat::FatImage::Access access, fat::FatVolume& volume, fat::FatEntry& entry) {
  bool isFat = false;
  if (NTSTATUS s = fat::MountFatVolume(drive_, access, volume, isFat); NtError(s) || !isFat) {
    // A mount that finds no FAT volume makes the object invalid rather than reporting a mount
    // error.
    return NtError(s) ? s : STATUS_FILE_INVALID;
  }
  // The root has no entry of its own, so one is made up: a directory whose first cluster is
  // rootCluster on FAT32 and 0 for a fixed root.
  if (path_.empty()) {
    entry = fat::FatEntry{};
    entry.entry.attributes = fat::kAttributeDirectory;
    entry.entry.firstCluster = volume.geometry.type == fat::FatType::Fat32 ? volume.geometry.rootCluster : 0;
    return STATUS_SUCCESS;
  }
  fat::FatTable table(*volume.image, volume.geometry);
  NTSTATUS status = fat::FindEntry(volume, table, path_, entry);
  // A name no longer there, or a path broken since the open, means this object no longer refers to
  // anything.
  if (status == STATUS_OBJECT_NAME_NOT_FOUND || status == STATUS_OBJECT_PATH_NOT_FOUND) return STATUS_FILE_INVALID;
  // A name that now holds the other kind, file or directory, is not the object that was opened.
  if (!NtError(status) && entry.entry.IsDirectory() != directory_) return STATUS_FILE_INVALID;
  return status;
}

NTSTATUS FatFile::Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  done = 0;
  if (directory_) return STATUS_INVALID_DEVICE_REQUEST;
  if (!CanRead()) return STATUS_ACCESS_DENIED;
  // A negative offset reads at the current position.
  if (offset < 0) offset = position_;
  fat::FatVolume volume;
  fat::FatEntry entry;
  if (NTSTATUS s = Find(fat::FatImage::Access::ReadOnly, volume, entry); NtError(s)) return s;
  fat::FatTable table(*volume.image, volume.geometry);
  if (NTSTATUS s = fat::ReadData(volume, table, entry, static_cast<std::uint64_t>(offset), length, buffer, done);
      NtError(s)) {
    return s;
  }
  // Nothing read for a nonzero length means the offset is at or past the end; position_ is not
  // moved.
  if (done == 0 && length > 0) return STATUS_END_OF_FILE;
  position_ = offset + done;
  return STATUS_SUCCESS;
}

NTSTATUS FatFile::Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) {
  done = 0;
  if (directory_) return STATUS_INVALID_DEVICE_REQUEST;
  if (!CanWrite()) return STATUS_ACCESS_DENIED;
  // FILE_WRITE_TO_END_OF_FILE stays negative for WriteData, which writes at the end and returns
  // the offset it used; any other negative offset writes at the current position.
  if (offset != FILE_WRITE_TO_END_OF_FILE && offset < 0) offset = position_;
  // A zero-length write returns before the volume is mounted, so it succeeds even for a name that
  // is gone.
  if (length == 0) return STATUS_SUCCESS;
  fat::FatVolume volume;
  fat::FatEntry entry;
  if (NTSTATUS s = Find(fat::FatImage::Access::ReadWrite, volume, entry); NtError(s)) return s;
  fat::FatTable table(*volume.image, volume.geometry);
  NTSTATUS status = fat::WriteData(volume, table, entry, offset, length, buffer, done);
  // The position follows the bytes written even when WriteData fails part way; an end-of-file
  // offset left negative moves nothing.
  if (offset >= 0) position_ = offset + done;
  // With write-through, a successful write is flushed to the image before returning.
  if (!NtError(status) && writeThrough_) status = volume.image->Flush();
  return status;
}

NTSTATUS FatFile::QuerySize(std::uint64_t& size) {
  size = 0;
  if (directory_) return STATUS_INVALID_DEVICE_REQUEST;
  fat::FatVolume volume;
  fat::FatEntry entry;
  if (NTSTATUS s = Find(fat::FatImage::Access::ReadOnly, volume, entry); NtError(s)) return s;
  // The size comes from the entry as it stands on the volume now.
  size = entry.entry.size;
  return STATUS_SUCCESS;
}

NTSTATUS FatFile::FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out,
                            std::uint32_t outLength, std::uint32_t& returned) {
  returned = 0;
  if (code != FSCTL_GET_RETRIEVAL_POINTERS) return STATUS_INVALID_DEVICE_REQUEST;
  fat::FatVolume volume;
  fat::FatEntry entry;
  if (NTSTATUS s = Find(fat::FatImage::Access::ReadOnly, volume, entry); NtError(s)) return s;
  // Retrieval pointers are answered from the entry's first cluster, which for the root is 0 on
  // FAT12 and FAT16.
  return fat::AnswerRetrievalPointers(volume, entry.entry.firstCluster, in, inLength, out, outLength, returned);
}

NTSTATUS FatFile::Flush() {
  if (!CanWrite()) return STATUS_ACCESS_DENIED;
  fat::FatVolume volume;
  bool isFat = false;
  if (NTSTATUS s = fat::MountFatVolume(drive_, fat::FatImage::Access::ReadWrite, volume, isFat); NtError(s)) return s;
  // Flushes the image reopened for writing; the call needs write access even though it changes no
  // data.
  return volume.image->Flush();
}

}  // namespace vh
