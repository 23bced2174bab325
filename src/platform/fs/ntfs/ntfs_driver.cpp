#include "fs/file_system_driver.h"

namespace vh {

// NTFS volumes are not recognized yet.
std::shared_ptr<FileSystemDriver> MountNtfs(const Drive&, NTSTATUS&) { return nullptr; }

}  // namespace vh
