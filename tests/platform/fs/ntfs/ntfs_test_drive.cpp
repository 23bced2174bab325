/*
 * Builds a temporary machine whose drive C: is an image formatted by mkntfs and attached only
 * after formatting succeeds. It also wraps the native control and volume-query calls so that tests
 * get the status and the byte count from the I/O status block in one call, and runs `ntfsfix -n`
 * as a consistency check.
 */
#include "ntfs_test_drive.h"

#include <stdexcept>
#include <vector>

#include "run_program.h"

namespace vhtest::ntfsdriver {

// The shape {8, 512} gives the test name "8MiB_512B".
std::string ShapeTestName(const ::testing::TestParamInfo<ImageShape>& shape) {
  return std::to_string(shape.param.megabytes) + "MiB_" + std::to_string(shape.param.clusterBytes) + "B";
}

NtfsDrive::NtfsDrive(ImageShape shape, const std::string& label)
    : machine_({}, {{'C', shape.megabytes << 20}}), image_(machine_.image('C')) {
  std::vector<std::string> args{"-F", "-q", "-s", "512", "-c", std::to_string(shape.clusterBytes), image_};
  // Inserting before the last element keeps the image path last, as in "-c", "1024", "-L",
  // "VHTEST", path.
  if (!label.empty()) args.insert(args.end() - 1, {"-L", label});
  auto result = vhtest::RunProgram(MKNTFS, args);
  if (result.exitStatus != 0) throw std::runtime_error("mkntfs failed: " + result.err);
  // If mkntfs fails, the throw above leaves the machine unattached.
  machine_.Attach();
}

NtfsDrive::~NtfsDrive() { vhtest::TempMachine::Detach(); }

NTSTATUS FsControl(HANDLE handle, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength,
                   ULONG_PTR& returned) {
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status =
      NtFsControlFile(handle, nullptr, nullptr, nullptr, &iosb, code, const_cast<void*>(in), inLength, out, outLength);
  // The byte count is taken from the status block even when the call fails.
  returned = iosb.Information;
  return status;
}

NTSTATUS QueryVolume(HANDLE handle, FS_INFORMATION_CLASS infoClass, void* out, ULONG outLength, ULONG_PTR& returned) {
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status = NtQueryVolumeInformationFile(handle, &iosb, out, outLength, infoClass);
  returned = iosb.Information;
  return status;
}

::testing::AssertionResult VolumeIsConsistent(const std::string& image) {
  auto result = vhtest::RunProgram(NTFSFIX, {"-n", image});
  if (result.exitStatus == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ntfsfix -n: " << result.out << result.err;
}

std::string ImageBytes(const std::string& image) { return vhtest::ReadFileBytes(image); }

}  // namespace vhtest::ntfsdriver
