// The project's own FAT driver (12, 16 and 32 bits). It is mounted afresh for
// every request and reads the boot sector, the FAT and the directories from
// the image each time, so its answers follow what a program writes to the raw
// volume. A request that changes the volume
// reopens the image for writing and checks everything it will rely on (the
// directories on the path, the file's chain) before its first write.
#include <utility>

#include "fs/fat/fat_data.h"
#include "fs/fat/fat_entries.h"
#include "fs/fat/fat_file.h"
#include "fs/fat/fat_mount.h"
#include "fs/fat/fat_volume_bitmap.h"
#include "fs/fat/fat_volume_information.h"
#include "fs/file_system_driver.h"
#include "fs/open_rules.h"
#include "ntfile.h"
#include "ntfsctl.h"

namespace vh {
namespace {

class FatDriver : public FileSystemDriver {
 public:
  // Takes the volume that MountFat mounted read-only; MountWritable later remounts it in place.
  explicit FatDriver(fat::FatVolume volume) : volume_(std::move(volume)) {}

  NTSTATUS FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                     std::uint32_t& returned) override {
    returned = 0;
    // Only the volume bitmap control is answered; returned is cleared before any answer.
    if (code != FSCTL_GET_VOLUME_BITMAP) return STATUS_INVALID_DEVICE_REQUEST;
    return fat::AnswerVolumeBitmap(volume_, in, inLength, out, outLength, returned);
  }

  NTSTATUS QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                  std::uint32_t& returned) override {
    return fat::QueryFatVolumeInformation(volume_, infoClass, out, outLength, returned);
  }

  NTSTATUS OpenFile(const std::vector<std::u16string>& path, const OpenRequest& request,
                    std::shared_ptr<FileObject>& out, ULONG_PTR& information) override {
    information = 0;
    fat::FatEntry entry;
    // Open checks the request and may create or replace the entry; on failure, information is
    // forced back to 0.
    if (NTSTATUS s = Open(path, request, entry, information); NtError(s)) {
      information = 0;
      return s;
    }
    // The file object keeps the drive and the path, not the entry, and finds the path again for
    // each later call.
    out = std::make_shared<FatFile>(volume_.drive, path, entry.entry.IsDirectory(), request.access, request.options);
    return STATUS_SUCCESS;
  }

  // The root is there to be looked at: opened, never replaced or written.
  NTSTATUS OpenRoot(const OpenRequest& request, std::shared_ptr<FileObject>& out, ULONG_PTR& information) override {
    information = 0;
    // The checks run in a fixed order: an unknown disposition, then a request for a non-directory,
    // then FILE_CREATE on a root that always exists, then FILE_SUPERSEDE, FILE_OVERWRITE and
    // FILE_OVERWRITE_IF.
    if (request.disposition > FILE_OVERWRITE_IF) return STATUS_INVALID_PARAMETER;
    if (request.options & FILE_NON_DIRECTORY_FILE) return STATUS_FILE_IS_A_DIRECTORY;
    if (request.disposition == FILE_CREATE) return STATUS_OBJECT_NAME_COLLISION;
    if (request.disposition != FILE_OPEN && request.disposition != FILE_OPEN_IF) return STATUS_ACCESS_DENIED;
    if (WantsWrite(request.access) || WantsDelete(request.access) || (request.options & FILE_DELETE_ON_CLOSE)) {
      return STATUS_ACCESS_DENIED;
    }
    out =
        std::make_shared<FatFile>(volume_.drive, std::vector<std::u16string>(), true, request.access, request.options);
    information = FILE_OPENED;
    return STATUS_SUCCESS;
  }

  NTSTATUS DeleteFile(const std::vector<std::u16string>& path) override {
    // The remount comes first and the table is built after it, so the lookup and the delete read
    // through the image opened for writing.
    if (NTSTATUS s = MountWritable(); NtError(s)) return s;
    fat::FatTable fat(*volume_.image, volume_.geometry);
    fat::FatEntry entry;
    if (NTSTATUS s = fat::FindEntry(volume_, fat, path, entry); NtError(s)) return s;
    // The read-only attribute refuses the delete before anything is written.
    if (entry.entry.attributes & fat::kAttributeReadOnly) return STATUS_CANNOT_DELETE;
    return fat::DeleteEntry(volume_, fat, entry);
  }

 private:
  // Reopens the image for writing, for a request that changes the volume.
  NTSTATUS MountWritable() {
    bool isFat = false;
    // The drive is copied first because volume_ is also the mount's output and is rewritten by the
    // call.
    const Drive drive = volume_.drive;
    NTSTATUS status = fat::MountFatVolume(drive, fat::FatImage::Access::ReadWrite, volume_, isFat);
    // A mount that succeeds but no longer finds FAT on the image reports
    // STATUS_UNRECOGNIZED_VOLUME; an error status passes through unchanged.
    return NtError(status) || isFat ? status : STATUS_UNRECOGNIZED_VOLUME;
  }

  NTSTATUS Open(const std::vector<std::u16string>& path, const OpenRequest& request, fat::FatEntry& entry,
                ULONG_PTR& information) {
    const ULONG disposition = request.disposition;
    const bool wantsDirectory = (request.options & FILE_DIRECTORY_FILE) != 0;
    const bool wantsFile = (request.options & FILE_NON_DIRECTORY_FILE) != 0;
    const bool deleteOnClose = (request.options & FILE_DELETE_ON_CLOSE) != 0;
    // FILE_SUPERSEDE through FILE_OVERWRITE_IF are 0 to 5, so any higher value is unknown; asking
    // for both a directory and a non-directory cannot be met.
    if (disposition > FILE_OVERWRITE_IF || (wantsDirectory && wantsFile)) return STATUS_INVALID_PARAMETER;
    // Only a plain FILE_OPEN without write, delete or delete-on-close stays on the read-only
    // image. Any other request remounts for writing before the lookup, so the lookup and a later
    // create or replace see the same image.
    if (disposition != FILE_OPEN || WantsWrite(request.access) || WantsDelete(request.access) || deleteOnClose) {
      if (NTSTATUS s = MountWritable(); NtError(s)) return s;
    }
    fat::FatTable fat(*volume_.image, volume_.geometry);
    NTSTATUS status = fat::FindEntry(volume_, fat, path, entry);
    if (status == STATUS_OBJECT_NAME_NOT_FOUND) {
      // FILE_OPEN and FILE_OVERWRITE need an existing file; the other dispositions create it where
      // FindEntry left entry.directory and entry.name.
      if (disposition == FILE_OPEN || disposition == FILE_OVERWRITE) return status;
      const auto attributes = static_cast<std::uint8_t>(NewAttributes(request.attributes, wantsDirectory));
      if (NTSTATUS s = fat::CreateEntry(volume_, fat, wantsDirectory, attributes, entry); NtError(s)) {
        return s;
      }
      information = FILE_CREATED;
      return STATUS_SUCCESS;
    }
    // A missing directory on the way, a bad name or a damaged entry ends the request here.
    if (NtError(status)) return status;
    const fat::DirectoryEntry& found = entry.entry;
    // The collision is reported before any check on the kind or attributes of what was found.
    if (disposition == FILE_CREATE) return STATUS_OBJECT_NAME_COLLISION;
    if (found.IsDirectory() && wantsFile) return STATUS_FILE_IS_A_DIRECTORY;
    if (!found.IsDirectory() && wantsDirectory) return STATUS_NOT_A_DIRECTORY;
    // A directory is never written or replaced through an open.
    if (found.IsDirectory() && (WantsWrite(request.access) || Replaces(disposition))) return STATUS_FILE_IS_A_DIRECTORY;
    const bool readOnly = (found.attributes & fat::kAttributeReadOnly) != 0;
    // A read-only file can be opened for reading, but not deleted, written or replaced.
    if (readOnly && deleteOnClose) return STATUS_CANNOT_DELETE;
    if (readOnly && (WantsWrite(request.access) || Replaces(disposition))) return STATUS_ACCESS_DENIED;
    if (!Replaces(disposition)) {
      information = FILE_OPENED;
      return STATUS_SUCCESS;
    }
    // A hidden or system file is replaced only by a caller that asks for
    // those attributes again.
    const std::uint32_t kept = found.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // The FAT hidden and system bits have the same values as FILE_ATTRIBUTE_HIDDEN and
    // FILE_ATTRIBUTE_SYSTEM, so the found attributes mask the request directly. A hidden file
    // replaced with attributes 0 gives kept 0x02 against 0 and is refused.
    if ((request.attributes & kept) != kept) return STATUS_ACCESS_DENIED;
    // Only a file gets here, so NewAttributes is told it is not a directory.
    const auto attributes = static_cast<std::uint8_t>(NewAttributes(request.attributes, false));
    if (NTSTATUS s = fat::ReplaceData(volume_, fat, entry, attributes); NtError(s)) {
      return s;
    }
    // FILE_SUPERSEDE reports FILE_SUPERSEDED; any other replacing disposition reports
    // FILE_OVERWRITTEN.
    information = disposition == FILE_SUPERSEDE ? FILE_SUPERSEDED : FILE_OVERWRITTEN;
    return STATUS_SUCCESS;
  }

  fat::FatVolume volume_;
};

}  // namespace

std::shared_ptr<FileSystemDriver> MountFat(const Drive& drive, NTSTATUS& status) {
  fat::FatVolume volume;
  bool isFat = false;
  // The first mount is read-only; a request that writes remounts for writing on its own.
  status = fat::MountFatVolume(drive, fat::FatImage::Access::ReadOnly, volume, isFat);
  // An image that is not FAT gives nullptr, with whatever status the mount reported.
  if (NtError(status) || !isFat) return nullptr;
  return std::make_shared<FatDriver>(std::move(volume));
}

}  // namespace vh
