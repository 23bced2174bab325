// Checks made before a request frees clusters on a FAT volume: a cluster
// that another chain of the directory tree also reaches (a cross-link) would
// be freed under that chain and handed out again, and its file's bytes
// overwritten. Each check reads only.
#pragma once

#include "fs/fat/fat_entries.h"

namespace vh::fat {

// Before the entry is removed and its clusters freed: the chains of the
// directory that holds it and of the entry itself read whole, no cluster of
// them reached by any other chain of the tree, and every directory of the
// tree readable (else who reaches what is unknown).
// STATUS_DISK_CORRUPT_ERROR otherwise.
NTSTATUS CheckDeletionSound(const FatVolume& volume, FatTable& fat, const FatEntry& entry);

}  // namespace vh::fat
