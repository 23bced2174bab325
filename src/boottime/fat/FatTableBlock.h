// One block of one FAT copy held in memory: BytesPerCluster bytes starting
// at sector FatStart + block × SectorsPerCluster. The entry of FAT cluster c
// lies in block c / E at index c mod E (E entries of 2 or 4 bytes a block).
// The block is released, unwritten, when the holder goes.
#pragma once

#include "ProgramGlobals.h"

class FatTableBlock {
 public:
  explicit FatTableBlock(LONGLONG FatStart) : FatStart_(FatStart) {}
  ~FatTableBlock();
  FatTableBlock(const FatTableBlock&) = delete;
  FatTableBlock& operator=(const FatTableBlock&) = delete;

  // Entries per block for the volume's FAT width; 0 for any other file system.
  static LONGLONG EntriesPerBlock();

  // Makes the block that holds the cluster's entry the one in memory,
  // writing the one held before back first when asked. Reported failures.
  BOOL Hold(ULONG cluster, BOOL bWriteBackOld);
  // The entry (FAT32: its low 28 bits) of a cluster of the held block.
  ULONG Get(ULONG cluster) const;
  // FAT32 keeps the entry's top four bits.
  void Set(ULONG cluster, ULONG value);
  // The first 16-bit word of the held block.
  ULONG FirstWord() const;
  BOOL WriteBack();

 private:
  BYTE* EntryAt(ULONG cluster) const;

  LONGLONG FatStart_;
  HANDLE hBlock_ = nullptr;
  BYTE* pBlock_ = nullptr;
  LONGLONG llBlock_ = -1;
};

// The end-of-chain mark the program writes, and the values that end a chain.
ULONG FatEndOfChain();
BOOL IsFatEndOfChain(ULONG value);
