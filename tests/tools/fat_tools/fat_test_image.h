// What the tests of the FAT tools share: running the tools, and an image's
// chains and FAT entries read and changed through the tools' own FAT reader,
// for looking at what was made and for damaging it on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fat_tree.h"
#include "run_program.h"

namespace vhtest {

ProgramResult RunFatImage(const std::vector<std::string>& args);
ProgramResult RunFatCheck(const std::vector<std::string>& args);
ProgramResult RunFatReport(const std::vector<std::string>& args);

// The entry of the path as the tree walk finds it; fails the test when absent.
vh::fat::TreeEntry FindEntry(const std::string& image, const std::string& path);
// Sets a cluster's entry in every FAT copy, or in one copy (0 the first).
void SetFatEntry(const std::string& image, std::uint32_t cluster, std::uint32_t value);
void SetFatEntryInCopy(const std::string& image, std::uint32_t copy, std::uint32_t cluster, std::uint32_t value);
// Overwrites bytes of the directory entry whose stored 8.3 name (11 bytes,
// "FILE-1  BIN") is given, in the folder's clusters (not FAT16's root).
void PatchDirectoryEntry(const std::string& image, const std::string& folder, const std::string& name11,
                         std::size_t offset, const std::vector<std::uint8_t>& bytes);
// The first cluster that no chain holds and the FAT marks free.
std::uint32_t LastFreeCluster(const std::string& image);
// Where a cluster's bytes begin in the image.
std::uint64_t ClusterOffset(const std::string& image, std::uint32_t cluster);

// Inverts the bits of one byte of a file.
void FlipByte(const std::string& file, std::uint64_t offset);

}  // namespace vhtest
