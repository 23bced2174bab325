#include "fs/file_system_driver.h"

namespace vh {

// FAT volumes are not recognized yet.
std::shared_ptr<FileSystemDriver> MountFat(const Drive&, NTSTATUS&) { return nullptr; }

}  // namespace vh
