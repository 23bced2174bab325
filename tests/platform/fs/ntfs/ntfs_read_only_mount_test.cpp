// A read-only mount, the kind the NTFS driver holds between requests, takes
// no host lock: another process mounts the volume for writing while it
// lives. Apart from the driver tests because the driver's insides and the
// Windows types of the tests' helpers do not mix.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "fs/ntfs/ntfs_volume.h"
#include "run_program.h"
#include "temp_folder.h"

namespace vhtest::ntfsdriver {
namespace {

class NtfsReadOnlyMount : public ::testing::Test {
 protected:
  NtfsReadOnlyMount() : image_((folder_ / "c.img").string()) {
    std::ofstream{image_};
    std::filesystem::resize_file(image_, 8 << 20);
    auto made = vhtest::RunProgram(MKNTFS, {"-F", "-q", "-s", "512", "-c", "1024", image_});
    if (made.exitStatus != 0) throw std::runtime_error("mkntfs failed: " + made.err);
  }

  vhtest::TempFolder folder_;
  std::string image_;
};

TEST_F(NtfsReadOnlyMount, LeavesTheVolumeFreeForAnotherProcessToMountForWriting) {
  std::unique_ptr<vh::NtfsVolume> reader;
  ASSERT_EQ(vh::NtfsVolume::Mount(image_, vh::NtfsVolume::Access::ReadOnly, reader), 0);
  pid_t child = ::fork();
  if (child == 0) {
    std::unique_ptr<vh::NtfsVolume> writer;
    int error = vh::NtfsVolume::Mount(image_, vh::NtfsVolume::Access::ReadWrite, writer);
    if (error == 0) error = writer->Unmount();
    ::_exit(error == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process could not mount for writing";
}

}  // namespace
}  // namespace vhtest::ntfsdriver
