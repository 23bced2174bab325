// What the mounted file system of a volume drive answers: the file-system
// controls and volume information queries sent to the volume device, and the
// files inside the volume. A driver is mounted afresh for each request, so
// every answer reflects the volume's bytes on disk at that moment, including
// what a program has just written to the raw device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine/kernel_object.h"
#include "machine/machine_config.h"
#include "machine/object_namespace.h"

namespace vh {

class FileSystemDriver : public std::enable_shared_from_this<FileSystemDriver> {
 public:
  virtual ~FileSystemDriver() = default;

  virtual NTSTATUS FsControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out,
                             std::uint32_t outLength, std::uint32_t& returned) = 0;
  virtual NTSTATUS QueryVolumeInformation(std::uint32_t infoClass, void* out, std::uint32_t outLength,
                                          std::uint32_t& returned) = 0;
  // path: the components below the volume's root, never empty.
  virtual NTSTATUS OpenFile(const std::vector<std::u16string>& path, const OpenRequest& request,
                            std::shared_ptr<FileObject>& out, ULONG_PTR& information) = 0;
  virtual NTSTATUS DeleteFile(const std::vector<std::u16string>& path) = 0;
};

// A recognizer mounts the volume when its file system is the recognizer's
// own; otherwise it returns null. A damaged volume of its own kind gives a
// failure status in `status` (and null), never a crash.
using FileSystemRecognizer = std::shared_ptr<FileSystemDriver> (*)(const Drive& drive, NTSTATUS& status);

std::shared_ptr<FileSystemDriver> MountNtfs(const Drive& drive, NTSTATUS& status);
std::shared_ptr<FileSystemDriver> MountFat(const Drive& drive, NTSTATUS& status);
// A volume no file system knows: it answers its name, "RAW", and
// STATUS_UNRECOGNIZED_VOLUME to everything else.
std::shared_ptr<FileSystemDriver> MountRaw(const Drive& drive, NTSTATUS& status);

// Tries every known file system, and mounts the volume raw when none knows it.
std::shared_ptr<FileSystemDriver> MountFileSystem(const Drive& drive, NTSTATUS& status);

}  // namespace vh
