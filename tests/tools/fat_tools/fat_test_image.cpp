/*
 * Test helpers that run the three FAT tools and read or change an image through the tools' own
 * FatImage reader. The helpers that take an image path open it again on every call and drop it
 * before returning, so they can be mixed freely with tool runs and mtools calls on the same file.
 * Open, read, write and flush failures throw std::runtime_error, which fails the test, while
 * FindEntry records a non-fatal failure instead. SetFatEntry goes through the reader's entry
 * setter and Flush. SetFatEntryInCopy and PatchDirectoryEntry write raw bytes at offsets computed
 * from the geometry, and FlipByte edits the file without any FAT knowledge.
 */
#include "fat_test_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "fat_image.h"

namespace vhtest {
namespace {

// Turns the reader's error-string convention into an exception, so no helper has to check for a
// null image itself.
std::unique_ptr<vh::fat::FatImage> Open(const std::string& image, bool writable) {
  std::string error;
  auto opened = vh::fat::FatImage::Open(image, writable, error);
  if (!opened) throw std::runtime_error(error);
  return opened;
}

}  // namespace

ProgramResult RunFatImage(const std::vector<std::string>& args) { return RunProgram(FAT_IMAGE_TOOL, args); }
ProgramResult RunFatCheck(const std::vector<std::string>& args) { return RunProgram(FAT_CHECK_TOOL, args); }
ProgramResult RunFatReport(const std::vector<std::string>& args) { return RunProgram(FAT_REPORT_TOOL, args); }

vh::fat::TreeEntry FindEntry(const std::string& image, const std::string& path) {
  for (const vh::fat::TreeEntry& entry : vh::fat::WalkTree(*Open(image, false)).entries) {
    if (entry.path == path) return entry;
  }
  // ADD_FAILURE does not stop the test, so the caller goes on with a default TreeEntry whose chain
  // is empty.
  ADD_FAILURE() << path << " is not on " << image;
  return {};
}

void SetFatEntry(const std::string& image, std::uint32_t cluster, std::uint32_t value) {
  auto opened = Open(image, true);
  opened->SetEntry(cluster, value);
  std::string error;
  if (!opened->Flush(error)) throw std::runtime_error(error);
}

void SetFatEntryInCopy(const std::string& image, std::uint32_t copy, std::uint32_t cluster, std::uint32_t value) {
  auto opened = Open(image, true);
  const vh::fat::FatGeometry& g = opened->geometry();
  // An entry is 2 bytes on FAT16 and 4 on FAT32, and it is written little-endian: 0x0FFFFFF8 on
  // FAT32 becomes F8 FF FF 0F. Cluster 5 on FAT16 lands 10 bytes into the chosen copy.
  const std::uint32_t width = static_cast<std::uint32_t>(g.fatBits / 8);
  std::vector<std::uint8_t> bytes(width);
  for (std::uint32_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  std::string error;
  // The raw Write skips SetEntry, so only this copy changes and the other copies keep their old
  // value.
  if (!opened->Write(g.FatOffset(copy) + static_cast<std::uint64_t>(cluster) * width, bytes, error)) {
    throw std::runtime_error(error);
  }
}

void PatchDirectoryEntry(const std::string& image, const std::string& folder, const std::string& name11,
                         std::size_t offset, const std::vector<std::uint8_t>& bytes) {
  // The folder's chain is found with a read-only open before the writable one is made.
  const vh::fat::TreeEntry directory = FindEntry(image, folder);
  auto opened = Open(image, true);
  const std::uint32_t clusterBytes = opened->geometry().clusterBytes;
  std::string error;
  for (std::uint32_t cluster : directory.chain.clusters) {
    std::vector<std::uint8_t> entries(clusterBytes);
    if (!opened->Read(opened->geometry().ClusterOffset(cluster), entries, error)) throw std::runtime_error(error);
    // Each 32-byte slot is matched on its first 11 bytes, and only the first match is patched.
    // `offset` counts from the start of that slot.
    for (std::size_t at = 0; at + 32 <= entries.size(); at += 32) {
      if (std::string(entries.begin() + static_cast<std::ptrdiff_t>(at),
                      entries.begin() + static_cast<std::ptrdiff_t>(at + 11)) != name11) {
        continue;
      }
      if (!opened->Write(opened->geometry().ClusterOffset(cluster) + at + offset, bytes, error)) {
        throw std::runtime_error(error);
      }
      return;
    }
  }
  throw std::runtime_error(name11 + " is not in " + folder);
}

std::uint32_t LastFreeCluster(const std::string& image) {
  auto opened = Open(image, false);
  // Data clusters are numbered 2 through clusterCount+1, and the scan runs downward, so this
  // returns the highest-numbered cluster the FAT marks free. With 1000 clusters it starts at 1001.
  for (std::uint32_t cluster = opened->geometry().clusterCount + 1; cluster >= 2; --cluster) {
    if (opened->IsFree(opened->Entry(cluster))) return cluster;
  }
  throw std::runtime_error(image + " has no free cluster");
}

std::uint64_t ClusterOffset(const std::string& image, std::uint32_t cluster) {
  return Open(image, false)->geometry().ClusterOffset(cluster);
}

void FlipByte(const std::string& file, std::uint64_t offset) {
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekg(static_cast<std::streamoff>(offset));
  char byte = 0;
  stream.get(byte);
  stream.seekp(static_cast<std::streamoff>(offset));
  stream.put(static_cast<char>(~byte));
}

}  // namespace vhtest
