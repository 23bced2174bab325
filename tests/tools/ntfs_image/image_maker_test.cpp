// ntfs-image on real volumes: what it makes is consistent by our checker and
// by ntfsfix, is the same for the same seed, and holds what each mix
// promises as libntfs-3g sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ntfs_test_image.h"
#include "shared_made.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

// Both fields go to ntfs-image as command-line text, just as they are written.
struct VolumeShape {
  std::string cluster;
  std::string size;
};

void PrintTo(const VolumeShape& shape, std::ostream* out) { *out << shape.cluster << "-byte clusters, " << shape.size; }

class MadeImage : public testing::TestWithParam<VolumeShape> {};

// Makes a volume, then requires three checks and a mount to agree on it.
TEST_P(MadeImage, IsConsistentAndReadsBackAsRecorded) {
  ScratchFolder folder;
  const std::string image = folder.File("volume.img");
  const std::string manifest = folder.File("volume.manifest");
  ProgramResult made = RunNtfsImage({"create", image, "--size", GetParam().size, "--cluster", GetParam().cluster});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  // The tool reports the cluster size it used, and that must match the one asked for.
  EXPECT_NE(made.out.find(GetParam().cluster + "-byte clusters"), std::string::npos) << made.out;

  ProgramResult consistency = RunNtfsCheck({"consistency", image});
  EXPECT_EQ(consistency.exitStatus, 0) << consistency.out;
  // --no-action lets ntfsfix check the image without writing to it.
  ProgramResult ntfsfix = RunHostProgram("ntfsfix", {"--no-action", image});
  EXPECT_EQ(ntfsfix.exitStatus, 0) << ntfsfix.out << ntfsfix.err;
  // verify needs the manifest that record writes, so a failed record stops the test.
  ProgramResult recorded = RunNtfsCheck({"record", image, manifest});
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.out << recorded.err;
  ProgramResult verified = RunNtfsCheck({"verify", image, manifest});
  EXPECT_EQ(verified.exitStatus, 0) << verified.out << verified.err;
  MountedImage mounted(image);
  // Mounting must find the dirty flag clear.
  EXPECT_EQ(mounted.get()->flags & VOLUME_IS_DIRTY, 0) << "the volume is left dirty";
}

INSTANTIATE_TEST_SUITE_P(ClusterSizes, MadeImage,
                         testing::Values(VolumeShape{"512", "16M"}, VolumeShape{"1024", "16M"},
                                         VolumeShape{"2048", "16M"}, VolumeShape{"4096", "16M"},
                                         VolumeShape{"8192", "32M"}),
                         [](const auto& tested) { return "Clusters" + tested.param.cluster; });

// The three images are compared byte for byte.
TEST(ImageMaker, SameSeedMakesTheSameBytesAndAnotherSeedDoesNot) {
  ScratchFolder folder;
  auto make = [&](const std::string& name, const std::string& seed) {
    ProgramResult made =
        RunNtfsImage({"create", folder.File(name), "--size", "16M", "--cluster", "1024", "--seed", seed});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return ReadFileBytes(folder.File(name));
  };
  const std::string first = make("first.img", "11");
  // A plain == keeps a failure from printing megabytes of image bytes.
  EXPECT_TRUE(first == make("again.img", "11"));
  EXPECT_FALSE(first == make("other.img", "12"));
}

// One image with every mix, looked at through libntfs-3g.
class ImageMixes : public testing::Test {
 protected:
  // One image with seed 5 is made for the whole suite; the callback reports whether creation
  // worked, and the string describes the same command it runs.
  static void SetUpTestSuite() {
    folder_ = SharedMade(NTFS_IMAGE_TOOL " create --size 16M --cluster 2048 --seed 5",
                         [](const std::filesystem::path& folder) {
                           ProgramResult made = RunNtfsImage({"create", (folder / "mixes.img").string(), "--size",
                                                              "16M", "--cluster", "2048", "--seed", "5"});
                           EXPECT_EQ(made.exitStatus, 0) << made.err;
                           return made.exitStatus == 0;
                         });
  }
  static std::string Image() { return (folder_ / "mixes.img").string(); }

  // Set once in SetUpTestSuite and read by every test of the suite.
  static inline std::filesystem::path folder_;
};

// Each successful lookup on the same search context moves to the next unnamed $DATA record, so the
// loop counts them; a data attribute spread over several records through an attribute list counts
// more than once.
int DataRecords(ntfs_inode* inode) {
  ntfs_attr_search_ctx* search = ntfs_attr_get_search_ctx(inode, nullptr);
  int records = 0;
  while (ntfs_attr_lookup(AT_DATA, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, search) == 0) ++records;
  ntfs_attr_put_search_ctx(search);
  return records;
}

// Each file needs at least 20 allocated runs, and no run may start right where the one before it
// ends; lcn 100 with length 8 followed by lcn 108 would fail.
TEST_F(ImageMixes, FragmentedFilesInterleave) {
  MountedImage image(Image());
  for (int i = 1; i <= 5; ++i) {
    const std::string path = "/fragmented/file-" + std::to_string(i) + ".bin";
    const std::vector<ClusterRun> runs = AllocatedRuns(image.Runs(path));
    EXPECT_GE(runs.size(), 20u) << path;
    for (std::size_t r = 1; r < runs.size(); ++r) {
      EXPECT_NE(runs[r].lcn, runs[r - 1].lcn + runs[r - 1].length) << path << " run " << r << " follows on";
    }
  }
}

TEST_F(ImageMixes, AttributeListsAreResidentAndNonResidentAsNamed) {
  MountedImage image(Image());
  // Each folder name is paired with whether its attribute list should be non-resident.
  for (const auto& [folder, nonResident] : {std::pair{"attrlist", false}, std::pair{"attrlist-nonresident", true}}) {
    InodePtr file = image.Open(std::string("/") + folder + "/many-fragments.bin");
    ASSERT_TRUE(NInoAttrList(file.get())) << folder;
    AttrPtr list = image.Attribute(file.get(), AT_ATTRIBUTE_LIST);
    EXPECT_EQ(NAttrNonResident(list.get()) != 0, nonResident) << folder;
    EXPECT_GE(DataRecords(file.get()), 3) << folder;
    const std::string spacer = std::string("/") + folder + "/spacer.bin";
    // A null inode from the lookup means the spacer file was removed.
    EXPECT_FALSE(InodePtr(ntfs_pathname_to_inode(image.get(), nullptr, spacer.c_str()))) << "the spacer is left";
  }
}

TEST_F(ImageMixes, NamedStreamsAreThere) {
  MountedImage image(Image());
  InodePtr folder = image.Open("/streams");
  EXPECT_EQ(image.Attribute(folder.get(), AT_DATA, "folder-note")->data_size, 300);
  // file-6.txt has an empty unnamed stream while its named stream alpha holds data.
  InodePtr onlyNamed = image.OpenIn(folder.get(), "file-6.txt");
  EXPECT_EQ(image.Attribute(onlyNamed.get(), AT_DATA)->data_size, 0);
  EXPECT_GT(image.Attribute(onlyNamed.get(), AT_DATA, "alpha")->data_size, 0);
}

TEST_F(ImageMixes, SparseFilesHaveHoles) {
  MountedImage image(Image());
  for (const std::string name : {"islands.bin", "tail-hole.bin", "all-hole.bin"}) {
    {
      InodePtr file = image.Open("/sparse/" + name);
      EXPECT_TRUE(image.Attribute(file.get(), AT_DATA)->data_flags & ATTR_IS_SPARSE) << name;
    }
    const std::vector<ClusterRun> runs = image.Runs("/sparse/" + name);
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const ClusterRun& run) { return run.lcn == LCN_HOLE; }))
        << name;
  }
  // all-hole.bin must have holes only, with no allocated run.
  EXPECT_TRUE(AllocatedRuns(image.Runs("/sparse/all-hole.bin")).empty());
}

TEST_F(ImageMixes, CompressedFilesAreCompressed) {
  MountedImage image(Image());
  for (const std::string name : {"mixed.bin", "small.bin", "random.bin"}) {
    InodePtr file = image.Open("/compressed/" + name);
    EXPECT_TRUE(image.Attribute(file.get(), AT_DATA)->data_flags & ATTR_IS_COMPRESSED) << name;
  }
  // Units that compress keep clusters free at their end.
  const std::vector<ClusterRun> runs = image.Runs("/compressed/mixed.bin");
  // A hole run in mixed.bin shows that at least one unit took fewer clusters than it spans.
  EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const ClusterRun& run) { return run.lcn == LCN_HOLE; }));
}

TEST_F(ImageMixes, BigDirectoryNeedsSeveralIndexBlocks) {
  MountedImage image(Image());
  InodePtr folder = image.Open("/bigdir");
  AttrPtr index = image.Attribute(folder.get(), AT_INDEX_ALLOCATION, "$I30");
  // With 4096-byte index records, for example, this needs at least 12288 bytes of index
  // allocation.
  EXPECT_GE(index->data_size / image.get()->indx_record_size, 3);
}

TEST_F(ImageMixes, DeepPathAndFragmentedMft) {
  MountedImage image(Image());
  std::string path = "/deep";
  // Levels 1 to 9 are padded, as level-01, while levels 10 to 24 are not.
  for (int level = 1; level <= 24; ++level) path += (level < 10 ? "/level-0" : "/level-") + std::to_string(level);
  EXPECT_EQ(image.Open(path + "/leaf.txt").get()->data_size, 3000);
  // The whole $MFT runlist is mapped first so that rl holds every run; the walk stops at the
  // element with length 0.
  ntfs_attr_map_whole_runlist(image.get()->mft_na);
  int extents = 0;
  // Only runs with lcn 0 or above count as extents, so at least two of them means $MFT lies in
  // separate places.
  for (const runlist_element* run = image.get()->mft_na->rl; run->length != 0; ++run) extents += run->lcn >= 0;
  EXPECT_GE(extents, 2);
}

TEST(ImageMaker, VersionStampIsWhatTheVolumeSays) {
  ScratchFolder folder;
  const std::string image = folder.File("old.img");
  ProgramResult made =
      RunNtfsImage({"create", image, "--size", "16M", "--mix", "fragmented,streams", "--version", "1.2"});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  {
    MountedImage mounted(image);
    EXPECT_EQ(mounted.get()->major_ver, 1);
    EXPECT_EQ(mounted.get()->minor_ver, 2);
  }
  EXPECT_EQ(RunNtfsCheck({"consistency", image}).exitStatus, 0);
  EXPECT_EQ(RunHostProgram("ntfsfix", {"--no-action", image}).exitStatus, 0);
}

// Counts the files below a folder and those of them whose data lies in pieces
// that do not follow on from each other.
struct TreeCount {
  // Names containing a dot are counted as files here.
  int files = 0;
  int fragmented = 0;
  std::int64_t bytes = 0;
};

// Walks the folder recursively, treating names without a dot as folders and all others as files,
// and adds each file's data size and whether its allocated runs have a gap.
void CountTree(const MountedImage& image, const std::string& path, TreeCount& count) {
  InodePtr folder = image.Open(path);
  std::vector<std::string> names;
  s64 position = 0;
  auto collect = [](void* context, const ntfschar* name, const int length, const int nameType, const s64, const MFT_REF,
                    const unsigned) -> int {
    // Skipping DOS names counts a file that has both a long and a short name only once.
    if (nameType == FILE_NAME_DOS) return 0;
    std::string text;
    // Only the low byte of each name unit is copied.
    for (int i = 0; i < length; ++i) text += static_cast<char>(name[i]);
    if (text != "." && text != "..") static_cast<std::vector<std::string>*>(context)->push_back(text);
    return 0;
  };
  ASSERT_EQ(ntfs_readdir(folder.get(), &position, &names, collect), 0) << path;
  // The folder's inode is released before descending, so only one directory inode is held at a
  // time.
  folder.reset();
  for (const std::string& name : names) {
    const std::string child = path + "/" + name;
    if (name.find('.') == std::string::npos) {
      CountTree(image, child, count);
      continue;
    }
    ++count.files;
    {
      InodePtr file = image.Open(child);
      count.bytes += image.Attribute(file.get(), AT_DATA)->data_size;
    }
    const std::vector<ClusterRun> runs = AllocatedRuns(image.Runs(child));
    for (std::size_t r = 1; r < runs.size(); ++r) {
      if (runs[r].lcn != runs[r - 1].lcn + runs[r - 1].length) {
        ++count.fragmented;
        // A file counts as fragmented once, at its first gap.
        break;
      }
    }
  }
}

TEST(ImageMaker, FileTreeHoldsTheFilesAskedForAndFragmentsTheirShare) {
  ScratchFolder folder;
  const std::string image = folder.File("tree.img");
  const std::string manifest = folder.File("tree.manifest");
  ProgramResult made = RunNtfsImage({"create", image, "--size", "48M", "--cluster", "1024", "--files", "2500",
                                     "--file-bytes", "12M", "--fragmented", "30"});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  EXPECT_NE(made.out.find("tree: 2500 files in "), std::string::npos) << made.out;
  // No bigdir in the output shows that asking for files made the tree and no mixes.
  EXPECT_EQ(made.out.find("bigdir"), std::string::npos) << "only the tree is made: " << made.out;
  EXPECT_EQ(RunNtfsCheck({"consistency", image}).exitStatus, 0);
  EXPECT_EQ(RunHostProgram("ntfsfix", {"--no-action", image}).exitStatus, 0);
  ASSERT_EQ(RunNtfsCheck({"record", image, manifest}).exitStatus, 0);
  EXPECT_EQ(RunNtfsCheck({"verify", image, manifest}).exitStatus, 0);

  MountedImage mounted(image);
  TreeCount count;
  CountTree(mounted, "/tree", count);
  EXPECT_EQ(count.files, 2500);
  // 30% of the files fragment.
  EXPECT_GT(count.fragmented, 600);
  EXPECT_LT(count.fragmented, 900);
  // The data must lie between 8 MiB and 16 MiB, around the 12M asked for.
  EXPECT_GT(count.bytes, 8 << 20);
  EXPECT_LT(count.bytes, 16 << 20);
}

struct BadCall {
  std::vector<std::string> options;  // after "create IMAGE"
  // 2 for a rejected option, 1 when making the image fails.
  int status;
  std::string message;
};

void PrintTo(const BadCall& call, std::ostream* out) {
  for (const std::string& option : call.options) *out << option << ' ';
}

class RefusedCall : public testing::TestWithParam<BadCall> {};

TEST_P(RefusedCall, SaysWhyAndLeavesNoImage) {
  ScratchFolder folder;
  std::vector<std::string> args{"create", folder.File("refused.img")};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  ProgramResult result = RunNtfsImage(args);
  EXPECT_EQ(result.exitStatus, GetParam().status);
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  // A refused call must leave no image file behind.
  EXPECT_FALSE(std::filesystem::exists(folder.File("refused.img")));
}

// Calls that fail while making the volume, such as one with too many files for its size, exit with
// 1, and option errors exit with 2.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RefusedCall,
    testing::Values(BadCall{{}, 2, "--size is required"}, BadCall{{"--size", "16Q"}, 2, "--size must be a number"},
                    BadCall{{"--size", "1000"}, 2, "multiple of 512"},
                    BadCall{{"--size", "16M", "--cluster", "4097"}, 2, "--cluster must be"},
                    BadCall{{"--size", "16M", "--mix", "fragmented,shuffled"}, 2, "unknown mix 'shuffled'"},
                    BadCall{{"--size", "32M", "--cluster", "8192", "--mix", "compressed"}, 2, "4096 bytes or less"},
                    BadCall{{"--size", "16M", "--version", "3.0"}, 2, "only stamp 1.2"},
                    BadCall{{"--size", "16M", "--files", "0"}, 2, "--files must be 1 to"},
                    BadCall{{"--size", "16M", "--files", "10", "--fragmented", "101"}, 2, "share in percent"},
                    BadCall{{"--size", "16M", "--fragmented", "5"}, 2, "need --files"},
                    BadCall{{"--size", "16M", "--files", "20000"}, 1, "too small for 20000 files"},
                    BadCall{{"--size", "512K"}, 1, "mkntfs failed"},
                    BadCall{{"--size", "4M"}, 1, "the volume is too small"}));

// A file already at the image path makes the tool exit with 1 and keep the file's bytes as they
// were.
TEST(ImageMaker, NeverOverwritesAFile) {
  ScratchFolder folder;
  const std::string image = folder.File("precious.img");
  std::ofstream(image) << "keep me";
  ProgramResult result = RunNtfsImage({"create", image, "--size", "16M"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("cannot create"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFileBytes(image), "keep me");
}

}  // namespace
}  // namespace vhtest
