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
// Clusters of the tree of the subdirectory whose entry lies at EntryOffset
// in a loaded directory copy; 0 on a failure, after an error report.
ULONG GetFatDirSizeWithChildrenRecursion(const BYTE* pCopy, LONGLONG EntryOffset);
// Moves the directory Name of ParentChain with every directory below it to
// the destination, laid out one after the other in pre-order, and frees the
// old chains. Name "." moves only the directories below ParentChain.
BOOL MoveSubDirTree(const WCHAR* Name, LONGLONG ParentChain, ULONG DestinationCount, const EXTENT_LIST* pDestination);
// One subdirectory of a tree move, whose entry lies at EntryOffset in
// pParentCopy: its place starts *pPosition clusters into the destination
// (advanced past it), its ".." names ParentNewChain unless that is kNoChain.
BOOL MoveSubDirTreeRecursion(LONGLONG EntryOffset, BYTE* pParentCopy, LONGLONG ParentNewChain, ULONG* pPosition,
                             ULONG DestinationCount, const EXTENT_LIST* pDestination);
// Releases the lists the move engine keeps from one move to the next.
void ReleaseMoveLists();
