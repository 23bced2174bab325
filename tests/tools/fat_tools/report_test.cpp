// fat-report on made images: it names the fragmented files and directories,
// counts the free runs as the FAT holds them, and draws a PNG of the clusters.
#include <gtest/gtest.h>
#include <png.h>

#include "fat_images.h"
#include "fat_test_image.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

TEST(FatReport, NamesTheFragmentedAndDrawsThePicture) {
  TempFolder folder;
  const std::string image = (folder / "r.img").string();
  const std::string picture = (folder / "r.png").string();
  // The mix puts interleaved files, fragmented folders and a big directory with holes onto a 40M
  // FAT32 image with 512-byte clusters.
  ASSERT_EQ(RunFatImage({"create", image, "--fat", "32", "--size", "40M", "--cluster", "512", "--mix",
                         "interleaved,directories,bigdir"})
                .exitStatus,
            0);
  const ProgramResult report = RunFatReport({image, "--picture", picture});
  ASSERT_EQ(report.exitStatus, 0) << report.err;
  // The header line starts with the image path and the FAT type.
  EXPECT_NE(report.out.find(image + ": FAT32, "), std::string::npos) << report.out;
  for (const char* line : {"fragmented file /interleaved/file-1.bin: ", "fragmented file /interleaved/file-3.bin: ",
                           "fragmented directory /: ", "fragmented directory /folders/gamma: "}) {
    EXPECT_NE(report.out.find(line), std::string::npos) << line << "\n" << report.out;
  }
  // The files of /bigdir must not be listed as fragmented, even though deletions leave holes
  // between them.
  EXPECT_EQ(report.out.find("fragmented file /bigdir"), std::string::npos) << report.out;
  // The deleted files of /bigdir leave runs of free space between the others.
  EXPECT_EQ(report.out.find("free space: 1 runs"), std::string::npos);
  EXPECT_NE(report.out.find("picture: " + picture), std::string::npos);

  // libpng's simplified API needs a zeroed png_image with version set. begin_read reads only the
  // header, which fills width and height.
  png_image drawn{};
  drawn.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&drawn, picture.c_str()), 0) << drawn.message;
  // The picture width is fixed at 769 pixels, and the height must exceed 6 pixels.
  EXPECT_EQ(drawn.width, 128u * 6 + 1);
  EXPECT_GT(drawn.height, 6u);
  png_image_free(&drawn);
}

TEST(FatReport, ContiguousFilesAreNotListed) {
  TempFolder folder;
  const std::string image = (folder / "plain.img").string();
  MakeFatImage(image, SmallFatFormat(16));
  // On a fresh volume mtools lays each file down in one run, so each file counts as exactly one
  // piece.
  PutFatFile(image, "/one.txt", std::string(5000, 'x'));
  PutFatFile(image, "/two.txt", std::string(3000, 'y'));
  const ProgramResult report = RunFatReport({image});
  ASSERT_EQ(report.exitStatus, 0) << report.err;
  EXPECT_NE(report.out.find("files with data on disk: 2, fragmented: 0, pieces in all: 2"), std::string::npos)
      << report.out;
  EXPECT_NE(report.out.find("free space: "), std::string::npos);
  EXPECT_EQ(report.out.find("fragmented file"), std::string::npos) << report.out;
}

TEST(FatReport, ImageThatIsNoVolumeFails) {
  TempFolder folder;
  const std::string image = (folder / "zeros.img").string();
  // One MiB of zeros has no boot signature, so fat-report must refuse it with exit 1.
  WriteFileBytes(image, std::string(1 << 20, '\0'));
  const ProgramResult report = RunFatReport({image});
  EXPECT_EQ(report.exitStatus, 1);
  EXPECT_NE(report.err.find("no boot signature"), std::string::npos) << report.err;
  const ProgramResult missing = RunFatReport({(folder / "missing.img").string()});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

TEST(FatReport, BrokenChainIsToldAndFails) {
  TempFolder folder;
  const std::string image = (folder / "broken.img").string();
  MakeFatImage(image, SmallFatFormat(16));
  PutFatFile(image, "/one.txt", std::string(5000, 'x'));
  // Marking the file's first cluster free breaks its chain right at the start. The report must
  // name the file and exit 1.
  SetFatEntry(image, FindEntry(image, "/one.txt").firstCluster, 0);
  const ProgramResult report = RunFatReport({image});
  EXPECT_EQ(report.exitStatus, 1);
  EXPECT_NE(report.out.find("unreadable: /one.txt: cluster "), std::string::npos) << report.out;
}

}  // namespace
}  // namespace vhtest
