// A machine whose drive C: is a fresh volume made by mkntfs, bound to the
// test process, with short ways to the native calls the driver answers.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "native_files.h"
#include "nt/ntapi.h"
#include "ntfsctl.h"
#include "temp_machine.h"

namespace vhtest::ntfsdriver {

struct ImageShape {
  std::uint64_t megabytes;
  std::uint32_t clusterBytes;
};
// Small volumes with every cluster size the programs accept.
inline constexpr ImageShape kImageShapes[] = {{8, 512}, {12, 1024}, {16, 2048}, {32, 4096}};
std::string ShapeTestName(const ::testing::TestParamInfo<ImageShape>& shape);

class NtfsDrive {
 public:
  // An empty label makes a volume without one.
  explicit NtfsDrive(ImageShape shape, const std::string& label = "VHTEST");
  ~NtfsDrive();
  NtfsDrive(const NtfsDrive&) = delete;
  NtfsDrive& operator=(const NtfsDrive&) = delete;

  const std::string& image() const { return image_; }

 private:
  vhtest::TempMachine machine_;
  std::string image_;
};

NTSTATUS FsControl(HANDLE handle, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength,
                   ULONG_PTR& returned);
NTSTATUS QueryVolume(HANDLE handle, FS_INFORMATION_CLASS infoClass, void* out, ULONG outLength, ULONG_PTR& returned);

// What `ntfsfix -n` says when it finds the volume in order; its complaint otherwise.
::testing::AssertionResult VolumeIsConsistent(const std::string& image);
// The image's bytes, to show that a refused request wrote nothing.
std::string ImageBytes(const std::string& image);

}  // namespace vhtest::ntfsdriver
