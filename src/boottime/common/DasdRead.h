// Direct access to the volume through VolData's volume handle: whole
// clusters at their LCN position (both programs), raw sectors (FAT program),
// and the file system's volume bitmap fetched into VolData's bitmap block.
//
// The volume is opened without intermediate buffering, so every transfer
// starts on a sector boundary. Callers allocate each buffer one sector larger
// than its data; the routines use that slack to align, and afterwards the data
// is at the buffer's start with zeros in the sector that follows it.
#pragma once

#include "VolData.h"

BOOL DasdReadClusters(HANDLE hVolume, LONGLONG Cluster, LONGLONG Clusters, PVOID pBuffer, LONGLONG BytesPerSector,
                      LONGLONG BytesPerCluster);
BOOL DasdWriteClusters(HANDLE hVolume, LONGLONG Cluster, LONGLONG Clusters, PVOID pBuffer, LONGLONG BytesPerSector,
                       LONGLONG BytesPerCluster);

#ifdef BOOT_FAT
// A new memory block holding the sectors at its start (unlocked; the caller
// frees it), or null.
HANDLE DasdLoadSectors(HANDLE hVolume, LONGLONG StartSector, LONGLONG SectorCount, LONGLONG BytesPerSector);
BOOL DasdStoreSectors(HANDLE hVolume, LONGLONG StartSector, LONGLONG SectorCount, LONGLONG BytesPerSector,
                      PVOID pBuffer);
#endif

// Refreshes VolData.hVolumeBitmap from the file system; the bits past the
// volume's end are marked in use.
BOOL GetVolumeBitmap();
