// Full paths of every file of real images, built in record order through the
// path cache, against the paths libntfs-3g finds from the root.
#include <map>
#include <string>

#include "recipes.h"

namespace vhtest::ntfsrecords {
namespace {

std::u16string Text(const WCHAR* text) { return std::u16string(text); }

class FilePaths : public NtfsVolumeTest, public ::testing::WithParamInterface<ImageRecipe> {
 protected:
  // Loads the record into the current file slot as a stage does.
  void Select(LONGLONG r) {
    VolData.FileRecordNumber = r;
    LONGLONG asked = r;
    ASSERT_TRUE(Fetch(&asked));
    ASSERT_EQ(asked, r);
  }
};

TEST_P(FilePaths, EveryFileGetsThePathLibntfs3gKnows) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  const std::map<std::int64_t, std::u16string> paths = truth().paths();
  for (const auto& [r, path] : paths) {
    ASSERT_NO_FATAL_FAILURE(Select(r));
    ASSERT_TRUE(ManualGetNtfsFilePath()) << r;
    EXPECT_EQ(Text(VolData.cFileName), u"C:" + path) << r;
  }
  EXPECT_LE(VolData.llNumPathHits, VolData.llNumPathAccesses);
  EXPECT_EQ(VolData.llNumPathReplacements, VolData.llNumPathAccesses - VolData.llNumPathHits);
}

TEST_P(FilePaths, TheFilesUnderExtendAreKnownByTheirParent) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  for (const auto& [r, path] : truth().paths()) {
    ASSERT_NO_FATAL_FAILURE(Select(r));
    EXPECT_EQ(IsParentExtend(kExtendRecord) != 0, path.rfind(u"\\$Extend\\", 0) == 0 &&
                                                      path.find(u'\\', 9) == std::u16string::npos)
        << r;
  }
}

// A path that cannot be built must not serve the next file of its directory.
TEST_P(FilePaths, AFailedPathIsNotTakenForTheNextFileOfItsDirectory) {
  ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
  const std::map<std::int64_t, std::u16string> paths = truth().paths();
  // Two files of one directory that is not the root, and that directory.
  std::int64_t first = -1, second = -1, directory = -1;
  for (const auto& [r, path] : paths) {
    const std::u16string folder = path.substr(0, path.rfind(u'\\'));
    if (folder.empty()) continue;
    for (const auto& [s, other] : paths) {
      if (s > r && other.substr(0, other.rfind(u'\\')) == folder) {
        first = r;
        second = s;
      }
    }
    for (const auto& [d, other] : paths) {
      if (other == folder) directory = d;
    }
    if (second >= 0) break;
  }
  ASSERT_GE(second, 0);
  // The directory's record reads as free for the first file.
  BYTE* pBitmap = static_cast<BYTE*>(GlobalLock(VolData.hMftBitmap));
  pBitmap[directory / 8] ^= static_cast<BYTE>(1u << (directory % 8));
  ASSERT_NO_FATAL_FAILURE(Select(first));
  EXPECT_FALSE(ManualGetNtfsFilePath());
  pBitmap[directory / 8] ^= static_cast<BYTE>(1u << (directory % 8));
  ASSERT_NO_FATAL_FAILURE(Select(second));
  ASSERT_TRUE(ManualGetNtfsFilePath());
  EXPECT_EQ(Text(VolData.cFileName), u"C:" + paths.at(second));
}

INSTANTIATE_TEST_SUITE_P(Fresh, FilePaths, ::testing::ValuesIn(kFreshImages), RecipeName);
INSTANTIATE_TEST_SUITE_P(Filled, FilePaths, ::testing::ValuesIn(kFilledImages), RecipeName);

}  // namespace
}  // namespace vhtest::ntfsrecords
