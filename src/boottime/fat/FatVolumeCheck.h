// The volume checked before the run writes anything, as the system's disk
// checker would check it: moving clusters on a volume whose chains are
// broken or shared would free clusters another file still uses.
#pragma once

#include "ProgramGlobals.h"

// What the check found.
enum class FatVolumeVerdict {
  kSound,    // every reachable chain sound, the FAT copies in step
  kDamaged,  // reported; the run must not write
  kFailed,   // a read or an allocation failed, reported
};

// Every chain reachable from the directory tree (the FAT32 root's included)
// stays on the volume, ends in an end mark (never in a free, bad or reserved
// entry), and shares no cluster with another chain or with itself; every
// file's size needs exactly its chain's clusters; and the two FAT copies
// agree in every entry of those chains. Where the copies differ only in
// entries no reachable chain uses (what an interrupted run leaves behind),
// the first copy is written over the second, unless bMayWrite is FALSE.
// Needs the geometry and the root's chain (GetFatBootSector).
FatVolumeVerdict CheckFatVolume(BOOL bMayWrite);
