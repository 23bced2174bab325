// Damaged NTFS images: every request ends with a failure status, never a
// crash, and nothing is written to them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ntfs_reference.h"
#include "ntfs_test_drive.h"

namespace vhtest::ntfsdriver {
namespace {

// Every damage is applied to an image of this one shape, so the cases differ only in the bytes
// each one spoils.
constexpr ImageShape kShape{16, 1024};

// Opening for both input and output keeps the file's length and its other bytes; opening for
// output alone would truncate it. The write lands at the byte offset given, counted from the
// image's start.
void Overwrite(const std::string& image, std::int64_t offset, const std::string& bytes) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A title, which also becomes the test's name, and a function that spoils the image using facts
// read from it while it was still whole.
struct Damage {
  const char* title;
  void (*apply)(const std::string& image, const vhtest::NtfsFacts& facts);
};

// The first two entries cut the image short. The next three spoil boot-sector fields at their NTFS
// offsets: bytes per sector at 11, sectors per cluster at 13 and the MFT's cluster number at 0x30.
// The last two spoil the MFT's own record, which they find through the facts.
const Damage kDamages[] = {
    {"truncated to a megabyte", [](const std::string& image, const vhtest::NtfsFacts&) {
       std::filesystem::resize_file(image, 1 << 20);
     }},
    {"truncated to four kilobytes", [](const std::string& image, const vhtest::NtfsFacts&) {
       std::filesystem::resize_file(image, 4096);
     }},
    {"boot sector without bytes per sector", [](const std::string& image, const vhtest::NtfsFacts&) {
       Overwrite(image, 11, std::string(2, '\0'));
     }},
    {"boot sector with a cluster size past any volume's", [](const std::string& image, const vhtest::NtfsFacts&) {
       Overwrite(image, 13, std::string(1, '\x7F'));
     }},
    {"boot sector placing the MFT past the end", [](const std::string& image, const vhtest::NtfsFacts&) {
       Overwrite(image, 0x30, std::string(7, '\x7F'));
     }},
    {"MFT's own record with a broken fixup", [](const std::string& image, const vhtest::NtfsFacts& f) {
       // The MFT's first record starts at mftLcn * bytesPerCluster. Bytes 510 and 511 end its
       // first 512-byte sector, and the fixup check compares them with the record's update
       // sequence number.
       Overwrite(image, f.mftLcn * f.bytesPerCluster + 510, "XX");
     }},
    {"MFT's own record overwritten", [](const std::string& image, const vhtest::NtfsFacts& f) {
       // The whole of record 0 is replaced, bytesPerRecord bytes long, not just its fixup.
       Overwrite(image, f.mftLcn * f.bytesPerCluster, std::string(f.bytesPerRecord, '\xA5'));
     }},
};

class NtfsBadImages : public ::testing::TestWithParam<Damage> {
 protected:
  // The marker file is added before the damage so that the open and delete requests below name a
  // file that exists. The facts are read before apply runs, because after it the image may no
  // longer be readable.
  NtfsBadImages() : drive_(kShape) {
    vhtest::AppendNtfsFile(drive_.image(), "Zudozeze.dat", "marker");
    GetParam().apply(drive_.image(), vhtest::NtfsReference(drive_.image()).Facts());
  }
  NtfsDrive drive_;
};

TEST_P(NtfsBadImages, EveryRequestFailsAndNothingIsWritten) {
  // The snapshot is taken after the damage, so the final comparison shows that the driver itself
  // wrote nothing.
  const std::string before = ImageBytes(drive_.image());
  HANDLE volume = OpenVolume();
  // A single 70000-byte buffer serves every request. Each request passes its own length: 96 for
  // the volume data, 4 for the dirty flag and 66 for the attribute query.
  std::vector<std::uint8_t> out(70000);
  ULONG_PTR returned = 0;
  STARTING_LCN_INPUT_BUFFER start{};
  NTFS_FILE_RECORD_INPUT_BUFFER record{};
  EXPECT_TRUE(NtError(FsControl(volume, FSCTL_GET_VOLUME_BITMAP, &start, sizeof start, out.data(), 70000, returned)));
  EXPECT_TRUE(NtError(FsControl(volume, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, out.data(), 96, returned)));
  EXPECT_TRUE(NtError(FsControl(volume, FSCTL_GET_NTFS_FILE_RECORD, &record, 8, out.data(), 70000, returned)));
  EXPECT_TRUE(NtError(FsControl(volume, FSCTL_IS_VOLUME_DIRTY, nullptr, 0, out.data(), 4, returned)));
  EXPECT_TRUE(NtError(QueryVolume(volume, FileFsAttributeInformation, out.data(), 66, returned)));
  NtClose(volume);
  HANDLE file = nullptr;
  EXPECT_TRUE(NtError(OpenFile(u"Zudozeze.dat", GENERIC_READ, FILE_OPEN, file)));
  // A create on a damaged volume must also fail, so no file is added.
  EXPECT_TRUE(NtError(OpenFile(u"new.dat", GENERIC_READ | GENERIC_WRITE, FILE_CREATE, file)));
  EXPECT_TRUE(NtError(DeleteName(u"Zudozeze.dat")));
  // The image must still hold exactly the bytes it held before the requests.
  EXPECT_TRUE(FileHoldsBytes(drive_.image(), before));
}

// gtest accepts only letters, digits and underscores in a parameter's name, so every other
// character becomes '_'. For example, "truncated to a megabyte" becomes "truncated_to_a_megabyte".
// The cast to unsigned char keeps isalnum defined for bytes above 127.
std::string DamageName(const ::testing::TestParamInfo<Damage>& damage) {
  std::string name;
  for (const char* c = damage.param.title; *c != '\0'; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

// One test is made for each entry of kDamages, named by DamageName.
INSTANTIATE_TEST_SUITE_P(Damages, NtfsBadImages, ::testing::ValuesIn(kDamages), DamageName);

// A damaged record of an ordinary file spoils only the answers that need it.
TEST(NtfsDamagedFileRecord, OnlyThatRecordFails) {
  NtfsDrive drive(kShape);
  vhtest::AppendNtfsFile(drive.image(), "before.dat", "b");
  vhtest::AppendNtfsFile(drive.image(), "broken.dat", "x");
  const vhtest::NtfsReference reference(drive.image());
  const vhtest::NtfsFacts f = reference.Facts();
  // The record numbers are read before the damage, while the reference can still resolve both
  // names.
  const auto broken = static_cast<std::uint64_t>(reference.RecordOf("broken.dat"));
  const auto before = static_cast<std::uint64_t>(reference.RecordOf("before.dat"));
  // The byte offset is the MFT's start plus broken records of bytesPerRecord bytes each, plus 510
  // as above. For example, mftLcn 4, 1024-byte clusters, record 40 and 1024-byte records give 4096
  // + 40960 + 510 = 45566.
  Overwrite(drive.image(), f.mftLcn * f.bytesPerCluster + static_cast<std::int64_t>(broken * f.bytesPerRecord) + 510,
            "XX");

  HANDLE volume = OpenVolume();
  // There is room for the output header and exactly one record.
  std::vector<std::uint8_t> out(NTFS_FILE_RECORD_OUTPUT_HEADER + f.bytesPerRecord);
  ULONG_PTR returned = 0;
  // Each question sends a bare record number, with the sequence bits of the reference left at
  // zero.
  auto ask = [&](std::uint64_t number) {
    NTFS_FILE_RECORD_INPUT_BUFFER in{};
    in.FileReferenceNumber.QuadPart = static_cast<LONGLONG>(number);
    return FsControl(volume, FSCTL_GET_NTFS_FILE_RECORD, &in, sizeof in, out.data(), static_cast<ULONG>(out.size()),
                     returned);
  };
  // Only the record with the broken fixup is reported corrupt. The record before it and the MFT's
  // own record are still answered, so the volume as a whole is not refused.
  EXPECT_EQ(ask(broken), STATUS_DISK_CORRUPT_ERROR);
  EXPECT_EQ(ask(before), STATUS_SUCCESS);
  EXPECT_EQ(ask(0), STATUS_SUCCESS);
  NtClose(volume);
  HANDLE file = nullptr;
  // Opening by name needs the broken record, so that open fails. The sound neighbour still opens.
  EXPECT_TRUE(NtError(OpenFile(u"broken.dat", GENERIC_READ, FILE_OPEN, file)));
  ASSERT_EQ(OpenFile(u"before.dat", GENERIC_READ, FILE_OPEN, file), STATUS_SUCCESS);
  NtClose(file);
}

}  // namespace
}  // namespace vhtest::ntfsdriver
