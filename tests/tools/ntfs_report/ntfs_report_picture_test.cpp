// ntfs-report's picture of a small volume, one cluster a cell: the cell of a
// cluster has the colour of what libntfs-3g finds there — the MFT, the file
// system's own files, a directory's index, a contiguous file, a fragmented
// file (also where an attribute list keeps its runs in extension records),
// free space in the MFT zone and outside it, and a file's attributes that are
// neither data nor index apart from both.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <string>
#include <vector>

#include "ntfs_reference.h"
#include "run_program.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Each colour must equal the one ntfs-report paints for that kind of cluster, because cells are
// compared for exact equality.
constexpr Rgb kFree{0xFF, 0xFF, 0xFF};
constexpr Rgb kMftZone{0xC0, 0xE8, 0xF0};
constexpr Rgb kContiguous{0x30, 0x60, 0xD0};
constexpr Rgb kDirectory{0x20, 0xA0, 0x40};
constexpr Rgb kAttribute{0x20, 0xB0, 0xB0};
constexpr Rgb kMetadata{0x20, 0x20, 0x20};
constexpr Rgb kMft{0xF0, 0x80, 0x20};
constexpr Rgb kFragmented{0xD0, 0x20, 0x20};
// Each cell is 6 by 6 pixels, and Cell samples the pixel 3 in from the cell's corner.
constexpr std::uint32_t kCellPixels = 6;

class Picture {
 public:
  explicit Picture(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // libpng's simplified API reports failure as 0 and leaves its reason in image.message.
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) throw std::runtime_error(image.message);
    // The format is set to plain 8-bit RGB before PNG_IMAGE_SIZE, so the buffer holds 3 bytes a
    // pixel whatever the file stores.
    image.format = PNG_FORMAT_RGB;
    width_ = image.width;
    pixels_.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels_.data(), 0, nullptr) == 0) {
      throw std::runtime_error(image.message);
    }
  }
  std::uint32_t width() const { return width_; }
  // The colour inside cell n.
  Rgb Cell(std::int64_t n) const {
    // Cells are laid 128 to a row. For example, cell 130 is column 2 of row 1, giving x = 15 and y
    // = 9.
    const auto x = static_cast<std::uint32_t>(n % 128) * kCellPixels + 3;
    const auto y = static_cast<std::uint32_t>(n / 128) * kCellPixels + 3;
    const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
    return {p[0], p[1], p[2]};
  }

 private:
  std::uint32_t width_ = 0;
  std::vector<std::uint8_t> pixels_;
};

bool Allocated(const std::vector<std::uint8_t>& bitmap, std::int64_t lcn) {
  // Bit lcn & 7 of byte lcn >> 3, least significant bit first; for example, LCN 10 is bit 2 of
  // byte 1.
  return (bitmap[static_cast<std::size_t>(lcn >> 3)] >> (lcn & 7)) & 1;
}

TEST(NtfsReportPicture, EachCellShowsWhatTheClusterHolds) {
  TempFolder folder;
  const std::string image = (folder / "v.img").string();
  const std::string picture = (folder / "v.png").string();
  // The image maker's file with an attribute list keeps most of its runs in extension records.
  const ProgramResult made =
      RunProgram(NTFS_IMAGE, {"create", image, "--size", "8M", "--cluster", "1024", "--mix", "attrlist"});
  ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
  // Appending 20 KiB in one go leaves plain.bin in one run.
  AppendNtfsFile(image, "/plain.bin", std::string(20 * 1024, 'p'));
  // Two files grown in turns lie in pieces between each other.
  for (int i = 0; i < 4; ++i) {
    AppendNtfsFile(image, "/a.bin", std::string(3 * 1024, 'a'));
    AppendNtfsFile(image, "/b.bin", std::string(3 * 1024, 'b'));
  }

  const ProgramResult report = RunProgram(NTFS_REPORT, {image, "--picture", picture});
  ASSERT_EQ(report.exitStatus, 0) << report.out << report.err;
  EXPECT_NE(report.out.find("picture: " + picture + ", 1 clusters a cell: "), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("orange the MFT"), std::string::npos) << report.out;
  const Picture drawn(picture);
  // The width check pins the 128-cells-a-row layout that Cell assumes.
  ASSERT_EQ(drawn.width(), 128u * kCellPixels + 1);

  NtfsReference volume(image);
  const NtfsFacts facts = volume.Facts();
  // At most 128 × 128 clusters keeps every cluster's cell inside a grid of 128 rows.
  ASSERT_LE(facts.totalClusters, 128 * 128);
  auto first = [&](std::int64_t record, std::uint32_t type, const std::u16string& name = u"") {
    const std::vector<NtfsRun> runs = volume.Runs(record, type, name);
    // LCN of the stream's first run, or -1 when the stream has no runs.
    return runs.empty() ? -1 : runs.front().lcn;
  };
  const std::vector<NtfsRun> a = volume.Runs(volume.RecordOf("/a.bin"), 0x80);
  ASSERT_GE(a.size(), 2u);
  // Records 0, 10 and 5 are $MFT, $UpCase and the root directory; 0x80 is $DATA and 0xA0 with $I30
  // is the directory index.
  EXPECT_EQ(drawn.Cell(first(0, 0x80)), kMft);
  EXPECT_EQ(drawn.Cell(first(10, 0x80)), kMetadata);
  EXPECT_EQ(drawn.Cell(first(5, 0xA0, u"$I30")), kDirectory);
  EXPECT_EQ(drawn.Cell(first(volume.RecordOf("/plain.bin"), 0x80)), kContiguous);
  // The last cluster of each run of a.bin is checked, so every piece of the fragmented file is
  // covered.
  for (const NtfsRun& run : a) EXPECT_EQ(drawn.Cell(run.lcn + run.length - 1), kFragmented);
  const std::vector<NtfsRun> listed = volume.Runs(volume.RecordOf("/attrlist/many-fragments.bin"), 0x80);
  ASSERT_GE(listed.size(), 2u);
  for (const NtfsRun& run : listed) {
    // Holes have no cluster to look at.
    if (run.lcn >= 0) {
      EXPECT_EQ(drawn.Cell(run.lcn), kFragmented) << "cluster " << run.lcn;
    }
  }

  const std::vector<std::uint8_t> bitmap = volume.ClusterBitmap();
  std::int64_t inZone = -1;
  std::int64_t outside = -1;
  // The scan starts at cluster 1 and keeps the first free cluster inside the MFT zone and the
  // first outside it.
  for (std::int64_t lcn = 1; lcn < facts.totalClusters; ++lcn) {
    if (Allocated(bitmap, lcn)) continue;
    const bool zone = lcn >= facts.mftZoneStart && lcn < facts.mftZoneEnd;
    if (zone && inZone < 0) inZone = lcn;
    if (!zone && outside < 0) outside = lcn;
  }
  ASSERT_GE(inZone, 0);
  ASSERT_GE(outside, 0);
  EXPECT_EQ(drawn.Cell(inZone), kMftZone);
  EXPECT_EQ(drawn.Cell(outside), kFree);
}

TEST(NtfsReportPicture, AttributesShowApartFromTheDataTheyDescribe) {
  TempFolder folder;
  const std::string image = (folder / "v.img").string();
  const std::string picture = (folder / "v.png").string();
  const ProgramResult made =
      RunProgram(NTFS_IMAGE, {"create", image, "--size", "8M", "--cluster", "1024", "--mix", "attrlist-nonresident"});
  ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
  const ProgramResult report = RunProgram(NTFS_REPORT, {image, "--picture", picture});
  ASSERT_EQ(report.exitStatus, 0) << report.out << report.err;
  EXPECT_NE(report.out.find("teal attributes"), std::string::npos) << report.out;

  NtfsReference volume(image);
  const std::int64_t record = volume.RecordOf("/attrlist-nonresident/many-fragments.bin");
  const std::vector<NtfsRun> list = volume.Runs(record, 0x20);
  // 0x20 is $ATTRIBUTE_LIST; runs exist only when the list is non-resident, which is what this
  // test needs.
  ASSERT_FALSE(list.empty()) << "the attribute list lies outside the record";
  const Picture drawn(picture);
  for (const NtfsRun& run : list) EXPECT_EQ(drawn.Cell(run.lcn), kAttribute) << "cluster " << run.lcn;
  const std::vector<NtfsRun> data = volume.Runs(record, 0x80);
  ASSERT_GE(data.size(), 2u);
  // The file's own data still shows as fragmented, apart from its list's clusters.
  EXPECT_EQ(drawn.Cell(data.front().lcn), kFragmented);
}

TEST(NtfsReportPicture, APictureThatCannotBeWrittenFails) {
  TempFolder folder;
  const std::string image = (folder / "v.img").string();
  // A zeroed 8 MiB file is formatted by mkntfs with 1024-byte clusters.
  WriteFileBytes(image, std::string(8 << 20, '\0'));
  ASSERT_EQ(RunProgram(MKNTFS, {"-F", "-q", "-Q", "-c", "1024", image}).exitStatus, 0);
  // The picture's folder "no" does not exist, so writing the picture must fail with exit status 1.
  const ProgramResult report = RunProgram(NTFS_REPORT, {image, "--picture", (folder / "no" / "v.png").string()});
  EXPECT_EQ(report.exitStatus, 1);
  EXPECT_NE(report.err.find("ntfs-report: cannot write "), std::string::npos) << report.err;
}

}  // namespace
}  // namespace vhtest
