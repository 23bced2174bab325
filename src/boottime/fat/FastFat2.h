// The FAT volume as the FAT program sees it: its geometry, the FAT entries
// in both copies, cluster chains as extent lists and as memory blocks, the
// volume bitmap rebuilt from the FAT, and the walk over the directory tree.
//
// LCN n is FAT cluster n + 2. A chain is named by the LCN of its first
// cluster; kNoChain names the FAT16 root directory and a file without
// clusters.
#pragma once

#include "ProgramGlobals.h"

inline constexpr LONGLONG kNoChain = 0xFFFFFFFF;
// The end-of-chain mark the program writes, by FAT width.
inline constexpr ULONG kFat16EndOfChain = 0xFFFF;
inline constexpr ULONG kFat32EndOfChain = 0x0FFFFFFF;

// The chain of the directory that holds the entry NextFatFile delivered last.
extern LONGLONG llParentChain;

// Detects the file system, opens the volume and sets the size fields.
BOOL OpenFatVolume();
// The FAT copies and the data area from the boot sector; then a new walk
// starts at the root directory.
BOOL GetFatBootSector();
// The next file or directory of the walk into VolData (cFileName empty at
// the walk's end). FALSE only on a failure, reported.
BOOL NextFatFile();
// Whether the walk has delivered every entry of the root directory: its
// next step would enter a subdirectory or end the walk.
BOOL FatWalkPastRoot();
// Releases whatever the walk still holds.
void ReleaseFatWalk();

// The chain that starts at VolData.StartingLcn as VolData's extent list.
BOOL GetExtentListManuallyFat();
// A chain (or the FAT16 root) read into a new block of its clusters plus one
// sector; the caller frees it. *pClusters (when not null) gets the chain's
// cluster count, 0 for the FAT16 root. The current extent list is kept.
BOOL LoadChainEx(LONGLONG Chain, HANDLE* phBlock, LONGLONG* pClusters);
// Writes a block that LoadChainEx gave back to the same chain.
BOOL StoreChain(LONGLONG Chain, HANDLE hBlock);

// TRUE when every cluster of the extents is on the volume and free in both
// FAT copies; FALSE without a report otherwise.
BOOL FatClustersFree(LONGLONG Extents, const EXTENT_LIST* pExtents);
// Links the extents' clusters into one chain ending in LastValue (the
// end-of-chain mark for kNoChain): in the primary FAT, then in the mirror.
// Every entry must be free in both; nothing is written when one is not.
BOOL AllocateFatClusters(LONGLONG Extents, const EXTENT_LIST* pExtents, LONGLONG LastValue);
BOOL AllocateFATClusters(LONGLONG Extents, const EXTENT_LIST* pExtents, LONGLONG LastValue, LONGLONG FatStart);
// Frees the extents' clusters in both copies; every entry must be in use.
BOOL DeallocateFatClusters(LONGLONG Extents, const EXTENT_LIST* pExtents);
BOOL DeallocateFATClusters(LONGLONG Extents, const EXTENT_LIST* pExtents, LONGLONG FatStart);

// VolData.hVolumeBitmap from the primary FAT. FALSE without a report when
// entry 0 does not start with 0xFFF8.
BOOL ManualGetVolumeBitmap();
