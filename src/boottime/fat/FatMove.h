// The FAT move engine: one file, or one directory with every directory
// below it, moved to destination extents the caller found free. Until the
// directory entry points at the new chain the old one stays intact, and the
// old chain is freed only after that, so an interruption leaves at worst
// clusters in use that nothing references.
#pragma once

#include "FastFat2.h"

// Name is the object's own name in its directory; ParentChain the chain of
// that directory (kNoChain for the FAT16 root). A file's destination
// records are shortened to exactly ClusterCount clusters; a directory tree
// move only reads them.
BOOL FatMoveFile(const WCHAR* Name, LONGLONG ClusterCount, LONGLONG ParentChain, ULONG DestinationCount,
                 EXTENT_LIST* pDestination);
// Clusters of the directory tree named Name in ParentChain; 0 on a
// failure, after an error report.
ULONG GetFatDirSizeWithChildren(const WCHAR* Name, LONGLONG ParentChain);
