// The NTFS driver keeps one read-only mount of a volume between requests.
// These tests write the volume in every way a run does between two
// requests (raw writes through the volume device, through a second handle,
// by another process, through libntfs-3g) and check that the next answer
// reflects the bytes on disk, that requests share the mount while nothing
// writes, and that a held mount does not stand in the way of another process
// that mounts the volume for writing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "fs/ntfs/ntfs_volume.h"
#include "ntfs_reference.h"
#include "ntfs_test_drive.h"

namespace vhtest::ntfsdriver {
namespace {

constexpr ImageShape kShape{16, 1024};
constexpr std::uint32_t kVolumeInformationType = 0x70;
constexpr std::int64_t kVolumeRecord = 3;
constexpr std::int64_t kSector = 512;

ULONG AskDirty(HANDLE volume) {
  ULONG answer = 0xFFFFFFFF;
  ULONG_PTR returned = 0;
  EXPECT_EQ(FsControl(volume, FSCTL_IS_VOLUME_DIRTY, nullptr, 0, &answer, sizeof answer, returned), STATUS_SUCCESS);
  return answer;
}

NTFS_VOLUME_DATA_BUFFER AskVolumeData(HANDLE volume) {
  NTFS_VOLUME_DATA_BUFFER data{};
  ULONG_PTR returned = 0;
  EXPECT_EQ(FsControl(volume, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof data, returned), STATUS_SUCCESS);
  return data;
}

// The record the driver answers for `number`: its number and its bytes.
std::pair<LONGLONG, std::vector<std::uint8_t>> AskRecord(HANDLE volume, std::int64_t number, std::uint32_t bytes) {
  NTFS_FILE_RECORD_INPUT_BUFFER in{};
  in.FileReferenceNumber.QuadPart = number;
  std::vector<std::uint8_t> out(NTFS_FILE_RECORD_OUTPUT_HEADER + bytes);
  ULONG_PTR returned = 0;
  EXPECT_EQ(FsControl(volume, FSCTL_GET_NTFS_FILE_RECORD, &in, sizeof in, out.data(), static_cast<ULONG>(out.size()),
                      returned),
            STATUS_SUCCESS);
  LONGLONG found = -1;
  std::memcpy(&found, out.data(), sizeof found);
  return {found, std::vector<std::uint8_t>(out.begin() + NTFS_FILE_RECORD_OUTPUT_HEADER, out.end())};
}

template <class T>
T ReadLittle(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Where the flags of $Volume's volume information lie on the image: in its
// MFT record and in the mirror's copy of it.
std::vector<std::int64_t> VolumeFlagsOffsets(const std::string& image) {
  const NtfsReference reference(image);
  const std::vector<std::uint8_t> record = reference.Record(kVolumeRecord);
  for (std::size_t at = ReadLittle<std::uint16_t>(record, 0x14); at + 8 <= record.size();) {
    const auto type = ReadLittle<std::uint32_t>(record, at);
    if (type == 0xFFFFFFFF) break;
    if (type == kVolumeInformationType) {
      const std::size_t flags = at + ReadLittle<std::uint16_t>(record, at + 0x14) + 0x0A;
      return {reference.RecordByteOffset(kVolumeRecord, static_cast<std::int64_t>(flags)),
              reference.MirrorRecordOffset(kVolumeRecord) + static_cast<std::int64_t>(flags)};
    }
    at += ReadLittle<std::uint32_t>(record, at + 4);
  }
  throw std::runtime_error("$Volume holds no volume information");
}

// Sets or clears the dirty flag with raw writes through a volume handle, as
// a program that rewrites a record in place does; false when a transfer fails.
bool WriteDirtyFlagRaw(HANDLE volume, const std::vector<std::int64_t>& offsets, bool dirty) {
  for (std::int64_t at : offsets) {
    const std::int64_t sector = at / kSector * kSector;
    std::string bytes;
    if (ReadAt(volume, sector, kSector, bytes) != STATUS_SUCCESS || bytes.size() != kSector) return false;
    auto& flags = reinterpret_cast<unsigned char&>(bytes[static_cast<std::size_t>(at - sector)]);
    flags = static_cast<unsigned char>(dirty ? flags | 1u : flags & ~1u);
    if (WriteAt(volume, sector, bytes) != STATUS_SUCCESS) return false;
  }
  return true;
}

// Runs `work` in a child process and gives its exit status.
template <class Work>
int InChildProcess(Work work) {
  pid_t child = ::fork();
  if (child == 0) {
    int status = 1;
    try {
      status = work();
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class NtfsHeldMount : public ::testing::Test {
 protected:
  NtfsHeldMount() : drive_(kShape) { volume_ = OpenVolume(); }
  ~NtfsHeldMount() override { NtClose(volume_); }

  const std::string& image() const { return drive_.image(); }

  NtfsDrive drive_;
  HANDLE volume_ = nullptr;
};

TEST_F(NtfsHeldMount, RequestsShareOneMountUntilTheVolumeIsWritten) {
  const std::uint64_t before = vh::NtfsVolume::MountsMade();
  for (int i = 0; i < 10; ++i) {
    AskVolumeData(volume_);
    AskRecord(volume_, i, kShape.clusterBytes);
    AskDirty(volume_);
  }
  EXPECT_EQ(vh::NtfsVolume::MountsMade() - before, 1u);

  // A write, even of the bytes already there, makes the next request mount afresh.
  std::string boot;
  ASSERT_EQ(ReadAt(volume_, 0, kSector, boot), STATUS_SUCCESS);
  ASSERT_EQ(WriteAt(volume_, 0, boot), STATUS_SUCCESS);
  AskVolumeData(volume_);
  AskVolumeData(volume_);
  EXPECT_EQ(vh::NtfsVolume::MountsMade() - before, 2u);
}

TEST_F(NtfsHeldMount, RawRecordWritesThroughAnyHandleAreSeenByTheNextRequest) {
  const std::vector<std::int64_t> flags = VolumeFlagsOffsets(image());
  HANDLE other = OpenVolume();
  struct Step {
    HANDLE writer;
    bool dirty;
  };
  for (const Step& step : {Step{volume_, true}, Step{volume_, false}, Step{other, true}, Step{other, false}}) {
    SCOPED_TRACE(step.dirty);
    AskDirty(volume_);  // the mount is held before each write
    ASSERT_TRUE(WriteDirtyFlagRaw(step.writer, flags, step.dirty));
    EXPECT_EQ(AskDirty(volume_), step.dirty ? VOLUME_IS_DIRTY : 0u);
    EXPECT_EQ(AskDirty(other), step.dirty ? VOLUME_IS_DIRTY : 0u);
  }
  NtClose(other);
  EXPECT_TRUE(VolumeIsConsistent(image()));
}

TEST_F(NtfsHeldMount, RawWritesOfAnotherProcessAreSeenByTheNextRequest) {
  const std::vector<std::int64_t> flags = VolumeFlagsOffsets(image());
  ASSERT_EQ(AskDirty(volume_), 0u);
  const int status = InChildProcess([&] {
    HANDLE own = OpenVolume();
    const bool written = WriteDirtyFlagRaw(own, flags, true);
    NtClose(own);
    return written ? 0 : 1;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(AskDirty(volume_), VOLUME_IS_DIRTY);
}

// A held mount takes no host lock, so libntfs-3g in another process mounts
// the volume for writing while this one holds it; what that process makes
// (an MFT grown past the records there were) is in the next answers.
TEST_F(NtfsHeldMount, FilesMadeByAnotherProcessWhileTheMountIsHeldAreSeen) {
  constexpr int kFiles = 120;
  const NTFS_VOLUME_DATA_BUFFER before = AskVolumeData(volume_);
  const int status = InChildProcess([&] {
    for (int f = 0; f < kFiles; ++f) AppendNtfsFile(image(), "f" + std::to_string(f), "x");
    return 0;
  });
  ASSERT_EQ(status, 0) << "the other process could not write the volume";
  const NtfsReference reference(image());
  const NtfsFacts facts = reference.Facts();
  ASSERT_GT(facts.mftValidDataLength, before.MftValidDataLength.QuadPart);
  const NTFS_VOLUME_DATA_BUFFER after = AskVolumeData(volume_);
  EXPECT_EQ(after.MftValidDataLength.QuadPart, facts.mftValidDataLength);
  EXPECT_EQ(after.FreeClusters.QuadPart, facts.freeClusters);
  const std::int64_t last = reference.RecordOf("f" + std::to_string(kFiles - 1));
  auto [found, record] = AskRecord(volume_, last, facts.bytesPerRecord);
  EXPECT_EQ(found, last);
  EXPECT_EQ(record, reference.Record(last));
}

// One thread writes the volume before each of its requests, so the mount
// is made afresh again and again while the other thread asks.
TEST_F(NtfsHeldMount, RequestsOfSeveralThreadsTakeTurns) {
  const NtfsReference reference(image());
  const std::vector<std::uint8_t> expected = reference.Record(kVolumeRecord);
  const NtfsFacts facts = reference.Facts();
  std::string boot;
  ASSERT_EQ(ReadAt(volume_, 0, kSector, boot), STATUS_SUCCESS);
  auto ask = [&](bool write) {
    for (int i = 0; i < 100; ++i) {
      if (write) {
        EXPECT_EQ(WriteAt(volume_, 0, boot), STATUS_SUCCESS);
      }
      EXPECT_EQ(AskRecord(volume_, kVolumeRecord, facts.bytesPerRecord).second, expected);
      EXPECT_EQ(AskVolumeData(volume_).FreeClusters.QuadPart, facts.freeClusters);
    }
  };
  std::thread asker(ask, false);
  std::thread writer(ask, true);
  asker.join();
  writer.join();
}

// Whether this process still has the file open, through any descriptor.
bool ProcessHolds(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(path, 0) == 0) return true;
  }
  return false;
}

TEST(NtfsHeldMountRelease, TheMountOfARemovedImageEndsAtTheNextRequest) {
  std::string removed;
  {
    NtfsDrive gone(kShape);
    removed = gone.image();
    HANDLE volume = OpenVolume();
    AskVolumeData(volume);
    NtClose(volume);
  }
  ASSERT_FALSE(std::filesystem::exists(removed));
  NtfsDrive next(kShape);
  HANDLE volume = OpenVolume();
  AskVolumeData(volume);
  NtClose(volume);
  EXPECT_FALSE(ProcessHolds(removed));
}

}  // namespace
}  // namespace vhtest::ntfsdriver
