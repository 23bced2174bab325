/*
 * Mount tries each recognizer in order and resets status before each call, so one recognizer's
 * status never carries into the next; the base OpenRoot refuses with access denied.
 */
#include "machine/file_systems.h"

namespace vh {

std::shared_ptr<FileSystemDriver> FileSystems::Mount(const Drive& drive, NTSTATUS& status) const {
  for (FileSystemRecognizer recognize : recognizers_) {
    status = STATUS_SUCCESS;
    auto driver = recognize(drive, status);
    if (driver) return driver;
    if (NtError(status)) return nullptr;
  }
  status = STATUS_UNRECOGNIZED_VOLUME;
  return nullptr;
}

NTSTATUS FileSystemDriver::OpenRoot(const OpenRequest&, std::shared_ptr<FileObject>&, ULONG_PTR& information) {
  information = 0;
  return STATUS_ACCESS_DENIED;
}

}  // namespace vh
