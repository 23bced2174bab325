// Mounting an NTFS volume for one request, ending the request, and the
// native statuses that libntfs-3g's failures stand for.
#pragma once

#include <memory>

#include "fs/ntfs/ntfs_volume.h"
#include "machine/machine_config.h"
#include "ntstatus.h"

namespace vh {

NTSTATUS NtfsStatus(int error);

// A read-write mount is refused with STATUS_MEDIA_WRITE_PROTECTED when
// libntfs-3g reads the volume but will not write it (an unclean log file, a
// hibernated system, a read-only image): such a volume is never written.
NTSTATUS MountNtfsVolume(const Drive& drive, NtfsVolume::Access access, std::unique_ptr<NtfsVolume>& out);

// Unmounts cleanly; the answer is `status` unless that was a success and the
// unmount failed.
NTSTATUS UnmountNtfsVolume(std::unique_ptr<NtfsVolume>& volume, NTSTATUS status);

// Brings what the requests wrote to the volume's stable storage.
NTSTATUS FlushNtfsVolume(const Drive& drive);

}  // namespace vh
