// A machine whose drive C: is a fresh volume made by mkfs.fat, bound to the
// test process, and the independent readings of it: mtools for names and
// bytes, fsck.fat for consistency.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "fat_images.h"
#include "native_files.h"
#include "temp_machine.h"

namespace vhtest::fatdriver {

struct FatShape {
  int fatBits;
  int sectorsPerCluster;
  std::uint64_t megabytes;
};
// FAT16 and FAT32, each with two cluster sizes; the FAT32 volumes have the
// 65,525 clusters that mtools asks of one.
inline constexpr FatShape kFatShapes[] = {{16, 1, 8}, {16, 4, 16}, {32, 1, 34}, {32, 2, 68}};
std::string ShapeTestName(const ::testing::TestParamInfo<FatShape>& shape);

class FatDrive {
 public:
  explicit FatDrive(FatShape shape);
  ~FatDrive();
  FatDrive(const FatDrive&) = delete;
  FatDrive& operator=(const FatDrive&) = delete;

  const std::string& image() const { return image_; }
  std::uint32_t clusterBytes() const { return clusterBytes_; }

 private:
  vhtest::TempMachine machine_;
  std::string image_;
  std::uint32_t clusterBytes_;
};

// fsck.fat -n finds nothing; its findings otherwise.
::testing::AssertionResult VolumeIsClean(const std::string& image);
// A file's bytes through mtools; "(absent)" when mtools does not find it.
std::string FatContent(const std::string& image, const std::string& path);
// The image's bytes, to show that a refused request wrote nothing.
std::string ImageBytes(const std::string& image);
// Bytes that differ from place to place, so that a misplaced cluster shows.
std::string Pattern(std::size_t bytes, int seed);

}  // namespace vhtest::fatdriver
