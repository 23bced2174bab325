/*
 * Lists the file-system mounters in the order a volume is tried.
 */
#include "fs/file_system_driver.h"

namespace vh {

FileSystems KnownFileSystems() { return FileSystems({&MountNtfs, &MountFat, &MountRaw}); }

}  // namespace vh
