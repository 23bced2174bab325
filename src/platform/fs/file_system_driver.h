// The file-system drivers of the platform, and the list the platform's setup
// hands to a machine (see machine/file_systems.h for what a driver answers).
#pragma once

#include <memory>

#include "machine/file_systems.h"
#include "machine/machine_config.h"
#include "machine/object_namespace.h"

namespace vh {

std::shared_ptr<FileSystemDriver> MountNtfs(const Drive& drive, NTSTATUS& status);
std::shared_ptr<FileSystemDriver> MountFat(const Drive& drive, NTSTATUS& status);
// A volume no file system knows: it answers its name, "RAW", and
// STATUS_UNRECOGNIZED_VOLUME to everything else.
std::shared_ptr<FileSystemDriver> MountRaw(const Drive& drive, NTSTATUS& status);

// NTFS and FAT in turn; a volume that neither knows is mounted raw.
FileSystems KnownFileSystems();

}  // namespace vh
