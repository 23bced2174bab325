#include "fs/file_system_driver.h"

namespace vh {

std::shared_ptr<FileSystemDriver> MountFileSystem(const Drive& drive, NTSTATUS& status) {
  for (FileSystemRecognizer recognize : {&MountNtfs, &MountFat}) {
    status = STATUS_SUCCESS;
    auto driver = recognize(drive, status);
    if (driver) return driver;
    if (NtError(status)) return nullptr;
  }
  return MountRaw(drive, status);
}

}  // namespace vh
