// fat-check extents reads chains as mtools laid them down: on a fresh FAT16
// volume mtools takes the first free clusters, so the pieces are known; files
// without clusters have no line.
#include <gtest/gtest.h>

#include "fat_images.h"
#include "fat_test_image.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

TEST(FatCheckExtents, ShowsThePiecesMtoolsLaidDown) {
  TempFolder folder;
  const std::string image = (folder / "e.img").string();
  MakeFatImage(image, SmallFatFormat(16));
  const std::string cluster(512, 'c');
  PutFatFile(image, "/A.TXT", cluster);                      // cluster 2
  PutFatFile(image, "/B.TXT", cluster);                      // cluster 3
  DeleteFatFile(image, "/A.TXT");                            // cluster 2 free again
  PutFatFile(image, "/C.TXT", cluster + cluster + cluster);  // 2, then 4 and 5
  MakeFatFolder(image, "/SUB");                              // 6
  PutFatFile(image, "/EMPTY.TXT", "");
  const ProgramResult extents = RunFatCheck({"extents", image});
  EXPECT_EQ(extents.exitStatus, 0) << extents.out;
  // In directory order: C.TXT took the entry A.TXT left.
  EXPECT_EQ(extents.out, "/C.TXT\t2:1 4:2\n/B.TXT\t3:1\n/SUB\t6:1\n");
}

}  // namespace
}  // namespace vhtest
