// The drive's read-ahead: a walk of direct reads through the volume costs a
// host request per block, never hides a write, and costs the same on the
// virtual clock as the reads it serves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "machine/process.h"
#include "machine/volume_device.h"
#include "temp_machine.h"

namespace vhtest {
namespace {

// Three whole read-ahead blocks plus 64 KiB, so every walk ends inside a partial fourth block.
constexpr std::uint64_t kImageBytes = 3 * vh::VolumeReadAhead::kBlockBytes + 65536;

// Every 4-byte word of the image holds its own offset, so a read from the
// wrong place shows.
std::string Pattern(std::uint64_t offset, std::size_t bytes) {
  std::string text(bytes, '\0');
  for (std::size_t i = 0; i < bytes; i += 4) {
    // The word is the absolute offset cut to 32 bits, so the expected bytes of any read follow
    // from its offset alone.
    const auto word = static_cast<std::uint32_t>(offset + i);
    std::memcpy(text.data() + i, &word, 4);
  }
  return text;
}

struct FreeAligned {
  // Memory from std::aligned_alloc is released with std::free, not delete.
  void operator()(char* p) const { std::free(p); }
};

class VolumeReadAhead : public ::testing::Test {
 protected:
  VolumeReadAhead() : machine_({}, {{'C', kImageBytes}}) {
    // The image is filled with the pattern through the host before the machine is attached.
    WriteAt(0, Pattern(0, kImageBytes));
    machine_.Attach();
    // One block-sized buffer aligned to 4096 bytes, as direct I/O requires aligned memory.
    buffer_.reset(static_cast<char*>(std::aligned_alloc(4096, vh::VolumeReadAhead::kBlockBytes)));
  }
  ~VolumeReadAhead() override { TempMachine::Detach(); }

  // Another writer of the image: a host write beside the device.
  void WriteAt(std::uint64_t offset, const std::string& bytes) const {
    // Opens the image file on the host, bypassing the device and any block it holds.
    const int fd = ::open(machine_.image('C').c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  std::shared_ptr<vh::VolumeDevice> OpenDevice(std::uint64_t accessMicroseconds = 0,
                                               std::uint64_t transferBytesPerSecond = 0) {
    vh::Drive drive;
    drive.path = machine_.image('C');
    drive.accessMicroseconds = accessMicroseconds;
    drive.transferBytesPerSecond = transferBytesPerSecond;
    std::shared_ptr<vh::VolumeDevice> device;
    // Opens drive C: for reading and writing, with its costs charged to the current process's
    // virtual clock.
    EXPECT_EQ(vh::VolumeDevice::Open(drive, vh::FileSystems({}), GENERIC_READ | GENERIC_WRITE, true,
                                     &vh::Process::Current().clock(), device),
              STATUS_SUCCESS);
    return device;
  }

  std::string Read(vh::VolumeDevice& device, std::uint32_t length, std::uint64_t offset) {
    std::uint32_t done = 0;
    EXPECT_EQ(device.Read(buffer_.get(), length, static_cast<std::int64_t>(offset), done), STATUS_SUCCESS);
    // Only the bytes the device reports as done are returned, so a short read shows up as a
    // mismatch.
    return std::string(buffer_.get(), done);
  }

  TempMachine machine_;
  std::unique_ptr<char, FreeAligned> buffer_;
};

TEST_F(VolumeReadAhead, AWalkOfReadsGetsTheImagesBytesInFewHostRequests) {
  struct Case {
    const char* title;
    std::uint32_t length;
    std::uint64_t first;
    std::uint64_t maxHostReads;  // for the walk to the image's end
  };
  // Each walk covers the whole image in steps of its length. The image spans four blocks, so the
  // limit of five allows at most one host request beyond one per block.
  const Case cases[] = {
      {"64 KiB windows from the start", 65536, 0, 5},
      {"4 KiB clusters from an odd sector", 4096, 512 * 7, 5},
      {"windows that straddle the blocks", 65536 + 512, 4096, 5},
  };
  for (const auto& c : cases) {
    auto device = OpenDevice();
    ASSERT_TRUE(device);
    if (!device->direct()) GTEST_SKIP() << "the host refuses direct I/O here";
    for (std::uint64_t at = c.first; at < kImageBytes; at += c.length) {
      const std::string bytes = Read(*device, c.length, at);
      // The last read may run past the image's end; its expected bytes are cut to what remains.
      ASSERT_EQ(bytes, Pattern(at, std::min<std::uint64_t>(c.length, kImageBytes - at))) << c.title << " at " << at;
    }
    EXPECT_LE(device->hostReads(), c.maxHostReads) << c.title;
  }
}

TEST_F(VolumeReadAhead, AWriteByAnyoneIsSeenByTheNextRead) {
  struct Case {
    const char* title;
    bool throughTheDevice;
  };
  const Case cases[] = {{"written through the device", true}, {"written beside it", false}};
  for (const auto& c : cases) {
    auto device = OpenDevice();
    ASSERT_TRUE(device);
    Read(*device, 65536, 0);
    Read(*device, 65536, 65536);  // the block from 64 KiB on is held now
    const std::string changed(4096, static_cast<char>(0xA5));
    if (c.throughTheDevice) {
      std::memcpy(buffer_.get(), changed.data(), changed.size());
      std::uint32_t done = 0;
      ASSERT_EQ(device->Write(buffer_.get(), 4096, 3 * 65536, done), STATUS_SUCCESS);
    } else {
      WriteAt(3 * 65536, changed);
    }
    // The read ends just before the written range, so its data must be unchanged.
    EXPECT_EQ(Read(*device, 65536, 2 * 65536), Pattern(2 * 65536, 65536)) << c.title;
    // The read of the written range must return the new bytes, whether the write went through the
    // device or straight to the host file.
    EXPECT_EQ(Read(*device, 4096, 3 * 65536), changed) << c.title;
    // Restores the pattern so the next case starts from the same image.
    WriteAt(3 * 65536, Pattern(3 * 65536, 4096));
  }
}

TEST_F(VolumeReadAhead, EveryReadCostsItsModelledTimeOnTheVirtualClock) {
  constexpr std::uint64_t kAccessMicroseconds = 8500;
  constexpr std::uint64_t kBytesPerSecond = 65536 * 100;  // a 64 KiB read transfers in 10 ms
  auto device = OpenDevice(kAccessMicroseconds, kBytesPerSecond);
  ASSERT_TRUE(device);
  vh::Clock& clock = vh::Process::Current().clock();
  constexpr int kReads = 40;
  const std::int64_t before = clock.Now();
  for (int i = 0; i < kReads; ++i) Read(*device, 65536, static_cast<std::uint64_t>(i) * 65536);
  // The clock counts 100-nanosecond units: 8500 µs of access is 85 000 and a 10 ms transfer is 100
  // 000. Forty reads must therefore advance it by exactly 40 × 185 000, including reads served
  // from a held block.
  EXPECT_EQ(clock.Now() - before, kReads * (85'000 + 100'000));
}

}  // namespace
}  // namespace vhtest
