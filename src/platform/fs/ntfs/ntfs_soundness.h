// Checks made before a request changes an NTFS volume: every structure the
// change will rewrite must read back sound through libntfs-3g first. The
// library writes as it goes and does not undo a half-done change, so a
// damaged record, runlist, size or index met halfway would leave the volume
// worse than it was; checked beforehand, the request is refused with nothing
// written. Each check reads only, and answers 0 or EIO.
#pragma once

#include <cstdint>

#include "fs/ntfs/ntfs_entries.h"
#include "fs/ntfs/ntfs_volume.h"

namespace vh {

// Before removing the entry's name: the file's records and attributes, the
// clusters freed with its last name, the directory's record and index, the
// names of both in their directories' indexes, and the MFT's data and bitmap
// over the records that change.
int CheckDeletionSound(const NtfsVolume& volume, const NtfsEntry& entry);

// Before a new name in a directory: the directory, its index and names, the
// MFT and the volume bitmap, from which the new file takes its room.
int CheckCreationSound(const NtfsVolume& volume, std::uint64_t directory);

// Before writing, resizing or changing the attributes of a file: its records
// and attributes, its names in their directories' indexes, the MFT and the
// volume bitmap.
int CheckFileChangeSound(const NtfsVolume& volume, std::uint64_t reference);

}  // namespace vh
