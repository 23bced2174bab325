// A FAT16 or FAT32 image file opened by the tools: its geometry, every copy
// of the FAT held in memory, and the bytes of its clusters. A writable image
// changes FAT entries in all copies at once and writes them back on Flush.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fat_geometry.h"

namespace vh::fat {

class FatImage {
 public:
  // nullptr with error set when the file cannot be opened or read, or does
  // not hold a FAT16 or FAT32 volume whole (error then says why).
  static std::unique_ptr<FatImage> Open(const std::string& path, bool writable, std::string& error);
  ~FatImage();
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  const FatGeometry& geometry() const { return geometry_; }
  const std::string& path() const { return path_; }

  // The cluster's entry in one FAT copy (FAT32: the low 28 bits).
  std::uint32_t Entry(std::uint32_t cluster, std::uint32_t copy = 0) const;
  bool IsFree(std::uint32_t value) const { return value == 0; }
  bool IsBad(std::uint32_t value) const { return value == EndOfChain() - 1; }
  bool IsEndOfChain(std::uint32_t value) const { return value >= EndOfChain(); }
  // The smallest end-of-chain mark: 0xFFF8 or 0x0FFFFFF8.
  std::uint32_t EndOfChain() const { return geometry_.fatBits == 16 ? 0xFFF8u : 0x0FFFFFF8u; }
  // The first cluster whose entry differs from the first copy's in the given copy.
  std::optional<std::uint32_t> FirstDifference(std::uint32_t copy) const;

  // Sets the entry in every copy (FAT32 keeps the entry's top four bits).
  void SetEntry(std::uint32_t cluster, std::uint32_t value);
  // Writes the FAT copies back; false with error set on failure.
  bool Flush(std::string& error);

  // Raw bytes at a byte offset of the image; false with error set on failure.
  bool Read(std::uint64_t offset, std::span<std::uint8_t> bytes, std::string& error) const;
  bool Write(std::uint64_t offset, std::span<const std::uint8_t> bytes, std::string& error);

  // FAT32: sets the FSInfo sector's hint of the next free cluster to
  // "unknown", so that the next writer searches from the volume's start.
  bool ForgetNextFreeHint(std::string& error);

 private:
  FatImage(std::string path, int fd, const FatGeometry& geometry);

  std::string path_;
  int fd_;
  FatGeometry geometry_;
  std::vector<std::vector<std::uint8_t>> fats_;  // one per copy
};

}  // namespace vh::fat
