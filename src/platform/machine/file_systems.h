// The file systems of a machine's volume drives. The machine knows no file
// system itself: the platform's setup hands it recognizers, and the machine
// asks them in turn to mount a volume for each request. What a mounted file
// system answers: the file-system controls and volume information queries
// sent to the volume device, and the files inside the volume. Every answer
// reflects the volume's bytes on disk at that moment, including what a
// program has just written to the raw device: a driver may keep what it read
// between requests only while the volume's write generation stands (see
// volume_write_watch.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine/kernel_object.h"
#include "machine/machine_config.h"

namespace vh {

struct OpenRequest;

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
  // The volume's root directory itself; a file system that does not open it refuses.
  virtual NTSTATUS OpenRoot(const OpenRequest& request, std::shared_ptr<FileObject>& out, ULONG_PTR& information);
};

// A recognizer mounts the volume when its file system is the recognizer's
// own; otherwise it returns null. A damaged volume of its own kind gives a
// failure status in `status` (and null), never a crash.
using FileSystemRecognizer = std::shared_ptr<FileSystemDriver> (*)(const Drive& drive, NTSTATUS& status);

class FileSystems {
 public:
  explicit FileSystems(std::vector<FileSystemRecognizer> recognizers) : recognizers_(std::move(recognizers)) {}

  // The driver of the first recognizer that takes the volume. A damaged
  // volume ends the search with its failure; a volume none takes gives
  // STATUS_UNRECOGNIZED_VOLUME.
  std::shared_ptr<FileSystemDriver> Mount(const Drive& drive, NTSTATUS& status) const;

 private:
  std::vector<FileSystemRecognizer> recognizers_;
};

}  // namespace vh
