// The boot sector fields the FAT program reads (sector 0, little-endian).
#pragma once

#include "ProgramGlobals.h"

struct FAT_BOOT_FIELDS {
  LONGLONG ReservedSectors;  // R: sectors before the first FAT
  LONGLONG NumberOfFats;     // N
  LONGLONG RootEntries;      // D: FAT16 root directory entries
  LONGLONG SectorsPerFat;    // F: the 16-bit field, or the 32-bit one when that is 0
  ULONG ExtendedFlags;       // FAT32: bits 0-3 the active FAT, bit 7 only that one in use
};

// Reads sector 0 of VolData.hVolume. FALSE, reported, when it cannot.
BOOL ReadFatBootFields(FAT_BOOT_FIELDS* pFields);

// First sector and length in sectors of the FAT16 root directory.
inline LONGLONG RootDirectorySector(const FAT_BOOT_FIELDS& f) {
  return f.ReservedSectors + f.NumberOfFats * f.SectorsPerFat;
}
inline LONGLONG RootDirectorySectors(const FAT_BOOT_FIELDS& f) { return f.RootEntries * 32 / VolData.BytesPerSector; }

// FirstDataOffset, FatOffset and FatMirrOffset from the boot sector.
BOOL ReadFatGeometry();
