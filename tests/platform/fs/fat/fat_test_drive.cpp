/*
 * Builds the FAT volume each parameterised test runs on: a temporary machine with a C drive of the
 * shape's size, formatted with the shape's FAT width and cluster size before it is attached, then
 * detached when the drive is destroyed. The other helpers read the image outside the driver: fsck
 * findings turned into a gtest result, file content through mtools with "(absent)" for a missing
 * file, the raw image bytes, and a repeatable letter pattern.
 */
#include "fat_test_drive.h"

#include <stdexcept>

namespace vhtest::fatdriver {

std::string ShapeTestName(const ::testing::TestParamInfo<FatShape>& shape) {
  // FAT16 with 4 sectors per cluster is named "Fat16_2048B".
  return "Fat" + std::to_string(shape.param.fatBits) + "_" + std::to_string(shape.param.sectorsPerCluster * 512) + "B";
}

FatDrive::FatDrive(FatShape shape)
    : machine_({}, {{'C', shape.megabytes << 20}}), image_(machine_.image('C')),
      clusterBytes_(static_cast<std::uint32_t>(shape.sectorsPerCluster * 512)) {
  FatFormat format;
  format.fatBits = shape.fatBits;
  format.bytes = shape.megabytes << 20;
  format.sectorsPerCluster = shape.sectorsPerCluster;
  format.label = "VHTEST";
  // Formatted before Attach, so the driver only ever sees a finished volume.
  MakeFatImage(image_, format);
  machine_.Attach();
}

FatDrive::~FatDrive() { vhtest::TempMachine::Detach(); }

::testing::AssertionResult VolumeIsClean(const std::string& image) {
  const std::string findings = FatCheckFindings(image);
  if (findings.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fsck.fat -n: " << findings;
}

std::string FatContent(const std::string& image, const std::string& path) {
  try {
    return GetFatFile(image, path);
  } catch (const std::runtime_error&) {
    return "(absent)";
  }
}

std::string ImageBytes(const std::string& image) { return ReadFileBytes(image); }

std::string Pattern(std::size_t bytes, int seed) {
  std::string out(bytes, '\0');
  // An xorshift generator started from the seed, so the same seed and length always give the same
  // letters 'a' to 'z'.
  std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(seed) * 7919u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>('a' + x % 26);
  }
  return out;
}

}  // namespace vhtest::fatdriver
