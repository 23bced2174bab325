// The FAT driver's answers on real mkfs.fat images, through the native calls
// the boot-time programs use, compared with the tests' own reading of the
// image.
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "volume_fixture.h"
#include "ntfsctl.h"

namespace {

// The status of an NT call and the Information count from its IO_STATUS_BLOCK, which is the number
// of bytes the driver says it returned.
struct Answer {
  NTSTATUS status;
  ULONG_PTR returned;
};

class FatDriver : public VolumeTest {
 protected:
  // Closes the volume if a test left it open. Tests that open it once per case close it and reset
  // the field themselves.
  ~FatDriver() override {
    if (volume_ != INVALID_HANDLE_VALUE) CloseHandle(volume_);
  }
  // An ASSERT inside a helper returns only from the helper, so callers wrap Open in
  // ASSERT_NO_FATAL_FAILURE.
  void Open() {
    volume_ = OpenVolume(GENERIC_READ);
    ASSERT_NE(volume_, INVALID_HANDLE_VALUE);
  }
  // Makes a fresh image and returns the tests' own reading of it. Tests that add or delete files
  // read the reference again afterwards.
  FatReference Format(const vhtest::FatFormat& format) {
    vhtest::MakeFatImage(Image(), format);
    return ReadFatReference(Image(), format.fatBits);
  }
  // inLength defaults to the whole input record; the refusal cases pass a shorter length.
  Answer Bitmap(LONGLONG startingLcn, std::vector<BYTE>& out, ULONG inLength = sizeof(STARTING_LCN_INPUT_BUFFER)) {
    STARTING_LCN_INPUT_BUFFER in{};
    in.StartingLcn.QuadPart = startingLcn;
    IO_STATUS_BLOCK iosb{};
    NTSTATUS status = NtFsControlFile(volume_, nullptr, nullptr, nullptr, &iosb, FSCTL_GET_VOLUME_BITMAP, &in,
                                      inLength, out.data(), static_cast<ULONG>(out.size()));
    return {status, iosb.Information};
  }
  Answer Query(FS_INFORMATION_CLASS infoClass, std::vector<BYTE>& out) {
    IO_STATUS_BLOCK iosb{};
    NTSTATUS status =
        NtQueryVolumeInformationFile(volume_, &iosb, out.data(), static_cast<ULONG>(out.size()), infoClass);
    return {status, iosb.Information};
  }
  // memcpy reads the field at any offset without needing it to be aligned.
  template <typename T>
  static T At(const std::vector<BYTE>& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  // byteLength / 2 characters are copied, so an odd last byte is dropped.
  static std::u16string TextAt(const std::vector<BYTE>& bytes, std::size_t offset, std::size_t byteLength) {
    std::u16string text(byteLength / 2, u'\0');
    std::memcpy(text.data(), bytes.data() + offset, text.size() * 2);
    return text;
  }

  HANDLE volume_ = INVALID_HANDLE_VALUE;
};

TEST_F(FatDriver, BitmapStartsAtTheByteThatHoldsTheStartingLcn) {
  FatReference ref = Format(vhtest::SmallFatFormat(16));
  // The files are 3000, 3997, 4994, 5991 and 6988 bytes. Deleting F2 leaves free clusters between
  // clusters in use.
  for (int i = 0; i < 5; ++i) vhtest::PutFatFile(Image(), "F" + std::to_string(i), Pattern(3000 + 997 * i, i));
  vhtest::DeleteFatFile(Image(), "F2");
  ref = ReadFatReference(Image(), 16);
  ASSERT_NO_FATAL_FAILURE(Open());
  const LONGLONG clusters = ref.clusterCount;
  // The returned start is rounded down to a multiple of 8, so 5 gives 0 and 13 gives 8. The bit
  // count is clusters - first, and the byte count is the header plus (clusters - first + 7) / 8.
  for (LONGLONG start : {LONGLONG{0}, LONGLONG{5}, LONGLONG{8}, LONGLONG{13}, clusters - 1}) {
    // The header plus clusters / 8 + 1 bytes, which holds every bit even from cluster 0.
    std::vector<BYTE> out(VOLUME_BITMAP_OUTPUT_HEADER + static_cast<std::size_t>(clusters / 8) + 1);
    Answer answer = Bitmap(start, out);
    ASSERT_EQ(answer.status, STATUS_SUCCESS) << start;
    const LONGLONG first = start / 8 * 8;
    EXPECT_EQ(At<LONGLONG>(out, 0), first) << start;
    EXPECT_EQ(At<LONGLONG>(out, 8), clusters - first) << start;
    EXPECT_EQ(answer.returned, VOLUME_BITMAP_OUTPUT_HEADER + static_cast<ULONG_PTR>((clusters - first + 7) / 8));
    LONGLONG mismatches = 0;
    for (LONGLONG lcn = first; lcn < clusters; ++lcn) {
      const LONGLONG n = lcn - first;
      const bool bit = (out[VOLUME_BITMAP_OUTPUT_HEADER + static_cast<std::size_t>(n / 8)] >> (n % 8)) & 1;
      if (bit != ref.inUse[static_cast<std::size_t>(lcn)]) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << start;
  }
}

TEST_F(FatDriver, ASmallOutputGetsThePartThatFitsAndTheOverflowWarning) {
  FatReference ref = Format(vhtest::SmallFatFormat(32));
  vhtest::PutFatFile(Image(), "A.BIN", Pattern(20000, 3));
  ref = ReadFatReference(Image(), 32);
  ASSERT_NO_FATAL_FAILURE(Open());
  // Four bitmap bytes hold the first 32 clusters. The 0xEE fill makes bytes the driver did not
  // write visible.
  std::vector<BYTE> out(VOLUME_BITMAP_OUTPUT_HEADER + 4, 0xEE);
  Answer answer = Bitmap(0, out);
  // The driver fills the whole buffer and warns. BitmapSize still gives the whole volume's cluster
  // count, not the 32 clusters that fit.
  EXPECT_EQ(answer.status, STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(answer.returned, out.size());
  EXPECT_EQ(At<LONGLONG>(out, 8), static_cast<LONGLONG>(ref.clusterCount));
  for (std::size_t lcn = 0; lcn < 32; ++lcn) {
    EXPECT_EQ((out[VOLUME_BITMAP_OUTPUT_HEADER + lcn / 8] >> (lcn % 8)) & 1, ref.inUse[lcn] ? 1 : 0) << lcn;
  }

  // The runtime's control call reports the warning as a failure but keeps the count.
  DWORD returned = 0;
  STARTING_LCN_INPUT_BUFFER in{};
  // BRDeviceIoControl returns FALSE on the warning, yet returned still holds the full buffer
  // length.
  EXPECT_FALSE(BRDeviceIoControl(volume_, FSCTL_GET_VOLUME_BITMAP, &in, sizeof in, out.data(),
                                 static_cast<DWORD>(out.size()), &returned, nullptr));
  EXPECT_EQ(returned, out.size());
}

TEST_F(FatDriver, MalformedBitmapRequestsAreRefused) {
  FatReference ref = Format(vhtest::SmallFatFormat(16));
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Case {
    const char* title;
    LONGLONG start;
    ULONG inLength;
    std::size_t outLength;
    NTSTATUS status;
  };
  // Each request is refused with 0 bytes returned. The cases are an output one byte short of the
  // header, an input shorter than the 8-byte LCN, a start equal to the cluster count (one past the
  // last cluster) and a negative start.
  const Case cases[] = {
      {"no room for the header", 0, 8, VOLUME_BITMAP_OUTPUT_HEADER - 1, STATUS_BUFFER_TOO_SMALL},
      {"input too short", 0, 4, 100, STATUS_INVALID_PARAMETER},
      {"starting LCN past the volume", ref.clusterCount, 8, 100, STATUS_INVALID_PARAMETER},
      {"negative starting LCN", -8, 8, 100, STATUS_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> out(c.outLength);
    Answer answer = Bitmap(c.start, out, c.inLength);
    EXPECT_EQ(answer.status, c.status) << c.title;
    EXPECT_EQ(answer.returned, 0u) << c.title;
  }
  std::vector<BYTE> out(64);
  IO_STATUS_BLOCK iosb{};
  // The NTFS volume-data request is not answered on a FAT volume.
  EXPECT_EQ(NtFsControlFile(volume_, nullptr, nullptr, nullptr, &iosb, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0,
                            out.data(), 64),
            STATUS_INVALID_DEVICE_REQUEST);
}

TEST_F(FatDriver, AnswersNameSizeAndLabelOfFat12Fat16AndFat32) {
  struct Case {
    int bits;
    const char* label;
    std::u16string name, expectedLabel;
  };
  const Case cases[] = {{12, "TWELVE", u"FAT", u"TWELVE"},
                        {16, "VHTEST", u"FAT", u"VHTEST"},
                        {32, "", u"FAT32", u""},
                        {32, "DATA 2", u"FAT32", u"DATA 2"}};
  for (const Case& c : cases) {
    vhtest::FatFormat format = vhtest::SmallFatFormat(c.bits);
    if (c.bits == 12) format.bytes = 1u << 20;
    format.label = c.label;
    format.serial = 0xC0FFEE01;
    FatReference ref = Format(format);
    vhtest::PutFatFile(Image(), "A.BIN", Pattern(9000, 1));
    ref = ReadFatReference(Image(), c.bits);
    ASSERT_NO_FATAL_FAILURE(Open());

    std::vector<BYTE> out(256);
    Answer answer = Query(FileFsAttributeInformation, out);
    ASSERT_EQ(answer.status, STATUS_SUCCESS) << c.bits;
    // FILE_FS_ATTRIBUTE_INFORMATION holds the name length at offset 8 and the maximum component
    // length at offset 4. The name follows the fixed part.
    const ULONG nameBytes = At<ULONG>(out, 8);
    EXPECT_EQ(TextAt(out, FILE_FS_ATTRIBUTE_INFORMATION_HEADER, nameBytes), c.name);
    EXPECT_EQ(answer.returned, FILE_FS_ATTRIBUTE_INFORMATION_HEADER + nameBytes);
    EXPECT_EQ(At<LONG>(out, 4), 255);

    answer = Query(FileFsSizeInformation, out);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.returned, sizeof(FILE_FS_SIZE_INFORMATION));
    // FILE_FS_SIZE_INFORMATION holds the total units at 0, the free units at 8, sectors per unit
    // at 16 and bytes per sector at 20. All four are checked against the tests' own reading of the
    // image.
    EXPECT_EQ(At<LONGLONG>(out, 0), static_cast<LONGLONG>(ref.clusterCount));
    EXPECT_EQ(At<LONGLONG>(out, 8), static_cast<LONGLONG>(ref.freeClusters));
    EXPECT_EQ(At<ULONG>(out, 16), ref.sectorsPerCluster);
    EXPECT_EQ(At<ULONG>(out, 20), ref.bytesPerSector);

    answer = Query(FileFsVolumeInformation, out);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    // The serial at offset 8 and the label length at offset 12 of FILE_FS_VOLUME_INFORMATION are
    // checked. The serial comes from format.serial.
    EXPECT_EQ(At<ULONG>(out, 8), 0xC0FFEE01u);
    const ULONG labelBytes = At<ULONG>(out, 12);
    EXPECT_EQ(TextAt(out, FILE_FS_VOLUME_INFORMATION_HEADER, labelBytes), c.expectedLabel);
    EXPECT_EQ(answer.returned, FILE_FS_VOLUME_INFORMATION_HEADER + labelBytes);

    answer = Query(FileFsDeviceInformation, out);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    EXPECT_EQ(At<ULONG>(out, 0), FILE_DEVICE_DISK);
    EXPECT_EQ(At<ULONG>(out, 4), FILE_DEVICE_IS_MOUNTED);
    // Closed at the end of each case, because the next case formats the image again and opens it
    // afresh.
    CloseHandle(volume_);
    volume_ = INVALID_HANDLE_VALUE;
  }
}

TEST_F(FatDriver, RecordsThatDoNotFitAreRefusedOrCut) {
  vhtest::FatFormat format = vhtest::SmallFatFormat(32);
  format.label = "LONGLABEL";
  Format(format);
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Case {
    FS_INFORMATION_CLASS infoClass;
    std::size_t length;
    NTSTATUS status;
    ULONG_PTR returned;
  };
  // A length below a record's fixed part is refused with 0 bytes. A volume record of 24 bytes has
  // no room for the 18-byte label, and an attribute record of 17 bytes returns 16, so both cut the
  // text and warn. Class 2 is one the driver does not answer.
  const Case cases[] = {
      {FileFsVolumeInformation, 23, STATUS_INFO_LENGTH_MISMATCH, 0},
      {FileFsVolumeInformation, 24, STATUS_BUFFER_OVERFLOW, 24},
      {FileFsSizeInformation, 23, STATUS_INFO_LENGTH_MISMATCH, 0},
      {FileFsDeviceInformation, 7, STATUS_INFO_LENGTH_MISMATCH, 0},
      {FileFsAttributeInformation, 15, STATUS_INFO_LENGTH_MISMATCH, 0},
      {FileFsAttributeInformation, 17, STATUS_BUFFER_OVERFLOW, 16},
      {static_cast<FS_INFORMATION_CLASS>(2), 64, STATUS_INVALID_INFO_CLASS, 0},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> out(c.length);
    Answer answer = Query(c.infoClass, out);
    EXPECT_EQ(answer.status, c.status) << c.infoClass << "/" << c.length;
    EXPECT_EQ(answer.returned, c.returned) << c.infoClass << "/" << c.length;
  }
  // A cut label keeps its whole length; a cut name gives the length copied.
  std::vector<BYTE> out(24);
  Query(FileFsVolumeInformation, out);
  // "LONGLABEL" is 9 characters, or 18 bytes. Only 6 of them fit after the header, which gives
  // "LON". The name gets 17 - 12 = 5 bytes, rounded down to 4, which gives "FA".
  EXPECT_EQ(At<ULONG>(out, 12), 18u);
  EXPECT_EQ(TextAt(out, FILE_FS_VOLUME_INFORMATION_HEADER, 6), u"LON");
  out.assign(17, 0);
  Query(FileFsAttributeInformation, out);
  EXPECT_EQ(At<ULONG>(out, 8), 4u);
  EXPECT_EQ(TextAt(out, FILE_FS_ATTRIBUTE_INFORMATION_HEADER, 4), u"FA");
}

// Damage done to a freshly made image, by byte offset and new bytes.
struct Damage {
  const char* title;
  int bits;
  std::size_t offset;
  std::vector<BYTE> bytes;
};

// Each parameter overwrites bytes of a freshly formatted image before the volume is opened.
class DamagedFatVolumes : public FatDriver, public ::testing::WithParamInterface<Damage> {};

// The fstream's scope ends before Open, so the damage is flushed to the image first. The bitmap
// request and all three queries must fail, and each query must return 0 bytes.
TEST_P(DamagedFatVolumes, AnswerWithFailureStatuses) {
  const Damage& d = GetParam();
  Format(vhtest::SmallFatFormat(d.bits));
  {
    std::fstream image(Image(), std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(static_cast<std::streamoff>(d.offset));
    image.write(reinterpret_cast<const char*>(d.bytes.data()), static_cast<std::streamsize>(d.bytes.size()));
  }
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<BYTE> out(4096);
  EXPECT_TRUE(NtError(Bitmap(0, out).status));
  for (auto infoClass : {FileFsVolumeInformation, FileFsSizeInformation, FileFsAttributeInformation}) {
    Answer answer = Query(infoClass, out);
    EXPECT_TRUE(NtError(answer.status)) << infoClass;
    EXPECT_EQ(answer.returned, 0u) << infoClass;
  }
}

// Offsets are fields of the boot sector, and multi-byte values are little-endian: {0x2C, 0x01}
// writes 300.
const Damage kDamages[] = {
    {"SectorSizeZero", 16, 0x0B, {0, 0}},
    {"SectorSizeNotAPowerOfTwo", 16, 0x0B, {0x2C, 0x01}},
    {"ClusterSizeNotAPowerOfTwo", 16, 0x0D, {3}},
    {"NoReservedSectors", 16, 0x0E, {0, 0}},
    {"NoFats", 32, 0x10, {0}},
    {"UnknownMediaByte", 16, 0x15, {0x12}},
    {"Fat16WithoutRootEntries", 16, 0x11, {0, 0}},
    {"MoreSectorsThanTheImage", 16, 0x13, {0xFF, 0xFF}},
    {"FatTooSmallForTheClusters", 16, 0x16, {1, 0}},
    {"Fat32RootClusterZero", 32, 0x2C, {0, 0, 0, 0}},
    {"Fat32ActiveFatMissing", 32, 0x28, {0x85, 0}},
};

// Each instance is named after its damage title.
INSTANTIATE_TEST_SUITE_P(Fat, DamagedFatVolumes, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& param) { return std::string(param.param.title); });

TEST_F(FatDriver, AFat32RootChainThatLoopsFailsTheLabelButNotTheBitmap) {
  FatReference ref = Format(vhtest::SmallFatFormat(32));
  const std::string image = vhtest::ReadFileBytes(Image());
  // The reserved-sector count is stored little-endian at bytes 14 and 15, and the first FAT starts
  // right after those sectors.
  const std::size_t reserved = static_cast<unsigned char>(image[14]) | static_cast<unsigned char>(image[15]) << 8;
  const std::uint32_t rootCluster = 2;  // where mkfs.fat puts it
  {
    std::fstream file(Image(), std::ios::in | std::ios::out | std::ios::binary);
    // The 4-byte FAT32 entry for cluster 2 is set to 2, so the root chain points back to itself.
    file.seekp(static_cast<std::streamoff>(reserved * ref.bytesPerSector + rootCluster * 4));
    file.write(reinterpret_cast<const char*>(&rootCluster), 4);
  }
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<BYTE> out(VOLUME_BITMAP_OUTPUT_HEADER + ref.clusterCount / 8 + 1);
  // The label read follows the looping chain and fails, while the bitmap request still succeeds.
  EXPECT_EQ(Query(FileFsVolumeInformation, out).status, STATUS_DISK_CORRUPT_ERROR);
  EXPECT_EQ(Bitmap(0, out).status, STATUS_SUCCESS);
}

TEST_F(FatDriver, OtherVolumesAreNotTakenForFat) {
  struct Case {
    const char* title;
    std::function<void()> make;
    NTSTATUS status;
  };
  std::vector<BYTE> out(256);
  // The lambdas capture the fixture by reference so that they can call Format and Image. A zeroed
  // boot sector still answers the attribute query with success, while an image cut to 1 MiB gives
  // STATUS_DISK_CORRUPT_ERROR.
  const Case cases[] = {
      {"a zeroed boot sector",
       [&] {
         Format(vhtest::SmallFatFormat(16));
         std::fstream image(Image(), std::ios::in | std::ios::out | std::ios::binary);
         image.write(std::string(512, '\0').data(), 512);
       },
       STATUS_SUCCESS},
      {"a cut image",
       [&] {
         Format(vhtest::SmallFatFormat(16));
         std::filesystem::resize_file(Image(), 1u << 20);
       },
       STATUS_DISK_CORRUPT_ERROR},
  };
  for (const Case& c : cases) {
    c.make();
    ASSERT_NO_FATAL_FAILURE(Open());
    Answer answer = Query(FileFsAttributeInformation, out);
    EXPECT_EQ(answer.status, c.status) << c.title;
    CloseHandle(volume_);
    volume_ = INVALID_HANDLE_VALUE;
  }
}

}  // namespace
