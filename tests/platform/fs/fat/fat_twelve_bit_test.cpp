// A 12-bit FAT, whose entries share bytes two by two: files written, grown,
// read and deleted through the native calls leave a volume that mtools reads
// and fsck.fat finds sound.
#include <gtest/gtest.h>

#include <string>

#include "fat_test_drive.h"

namespace vhtest::fatdriver {
namespace {

TEST(TwelveBitFat, FilesAreWrittenReadAndDeletedEntryByEntry) {
  FatDrive drive({12, 1, 2});
  const std::string& image = drive.image();
  PutFatFile(image, "OLD.TXT", "written by mtools");
  // Odd and even cluster numbers in turn: each entry's neighbour must keep its half byte.
  const std::string first = Pattern(5 * drive.clusterBytes() + 7, 1);
  const std::string second = Pattern(3 * drive.clusterBytes(), 2);
  HANDLE file = nullptr;
  ASSERT_EQ(OpenFile(u"First file.bin", GENERIC_READ | GENERIC_WRITE, FILE_CREATE, file), STATUS_SUCCESS);
  ASSERT_EQ(WriteAt(file, 0, first.substr(0, 700)), STATUS_SUCCESS);
  HANDLE other = nullptr;
  ASSERT_EQ(OpenFile(u"SECOND.BIN", GENERIC_READ | GENERIC_WRITE, FILE_CREATE, other), STATUS_SUCCESS);
  ASSERT_EQ(WriteAt(other, 0, second), STATUS_SUCCESS);
  ASSERT_EQ(WriteAt(file, 700, first.substr(700)), STATUS_SUCCESS);
  std::string back;
  ASSERT_EQ(ReadAt(file, 0, static_cast<ULONG>(first.size()), back), STATUS_SUCCESS);
  EXPECT_EQ(back, first);
  NtClose(file);
  NtClose(other);

  EXPECT_EQ(FatContent(image, "First file.bin"), first);
  EXPECT_EQ(FatContent(image, "SECOND.BIN"), second);
  EXPECT_TRUE(VolumeIsClean(image));

  ASSERT_EQ(DeleteName(u"First file.bin"), STATUS_SUCCESS);
  EXPECT_EQ(FatContent(image, "First file.bin"), "(absent)");
  EXPECT_EQ(FatContent(image, "SECOND.BIN"), second);
  EXPECT_EQ(FatContent(image, "OLD.TXT"), "written by mtools");
  EXPECT_TRUE(VolumeIsClean(image));
}

}  // namespace
}  // namespace vhtest::fatdriver
