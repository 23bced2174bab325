// ntfs-check against damage done on purpose to a made image: each kind of
// damage is found and named, an untouched image passes, and the checker
// never changes the image it reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ntfs_test_image.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

const std::string kDeepLeaf = [] {
  std::string path = "/deep";
  for (int level = 1; level <= 24; ++level) path += (level < 10 ? "/level-0" : "/level-") + std::to_string(level);
  return path + "/leaf.txt";
}();

std::vector<ntfschar> Unicode(const std::string& name) {
  std::vector<ntfschar> units;
  for (char c : name) units.push_back(cpu_to_le16(static_cast<std::uint16_t>(c)));
  return units;
}

// Rewrites one bit of a bitmap attribute through libntfs-3g.
void SetBit(ntfs_attr* bitmap, std::int64_t bit, bool value) {
  std::uint8_t byte = 0;
  ASSERT_EQ(ntfs_attr_pread(bitmap, bit / 8, 1, &byte), 1);
  const auto mask = static_cast<std::uint8_t>(1 << (bit % 8));
  byte = value ? byte | mask : byte & ~mask;
  ASSERT_EQ(ntfs_attr_pwrite(bitmap, bit / 8, 1, &byte), 1);
}

void FlipDataByte(const std::string& image) {
  std::int64_t offset = 0;
  {
    MountedImage mounted(image);
    offset = AllocatedRuns(mounted.Runs("/fragmented/file-2.bin"))[3].lcn * mounted.ClusterSize() + 17;
  }
  FlipByte(image, offset);
}

void ClearBitmapBitOfUsedCluster(const std::string& image) {
  MountedImage mounted(image, true);
  SetBit(mounted.get()->lcnbmp_na, AllocatedRuns(mounted.Runs("/fragmented/file-3.bin"))[1].lcn, false);
}

void SetBitmapBitOfFreeCluster(const std::string& image) {
  MountedImage mounted(image, true);
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(mounted.get()->lcnbmp_na->data_size));
  ntfs_attr_pread(mounted.get()->lcnbmp_na, 0, static_cast<s64>(bitmap.size()), bitmap.data());
  std::int64_t lcn = mounted.get()->nr_clusters - 1;
  while ((bitmap[static_cast<std::size_t>(lcn / 8)] >> (lcn % 8) & 1) != 0) --lcn;
  SetBit(mounted.get()->lcnbmp_na, lcn, true);
}

// The first run of file-4 is pointed at the first clusters of file-5.
void CrossLink(const std::string& image) {
  MountedImage mounted(image, true);
  const std::int64_t target = AllocatedRuns(mounted.Runs("/fragmented/file-5.bin"))[0].lcn;
  InodePtr file = mounted.Open("/fragmented/file-4.bin");
  AttrPtr data = mounted.Attribute(file.get(), AT_DATA);
  ASSERT_EQ(ntfs_attr_map_whole_runlist(data.get()), 0);
  data->rl[0].lcn = target;
  NAttrSetRunlistDirty(data.get());
  ASSERT_EQ(ntfs_attr_update_mapping_pairs(data.get(), 0), 0);
}

void DamageMirror(const std::string& image) {
  std::int64_t offset = 0;
  {
    MountedImage mounted(image);
    offset = mounted.get()->mftmirr_lcn * mounted.ClusterSize() + 0x60;
  }
  FlipByte(image, offset);
}

void BreakFixupsOfFileRecord(const std::string& image) {
  std::int64_t offset = 0;
  {
    MountedImage mounted(image);
    offset = mounted.RecordByteOffset(mounted.Open("/fragmented/file-1.bin")->mft_no, NTFS_BLOCK_SIZE - 1);
  }
  FlipByte(image, offset);
}

void FreeRecordInMftBitmap(const std::string& image) {
  MountedImage mounted(image, true);
  const std::int64_t record = static_cast<std::int64_t>(mounted.Open("/streams/file-2.txt")->mft_no);
  SetBit(mounted.get()->mftbmp_na, record, false);
}

void DeleteFile(const std::string& image) {
  MountedImage mounted(image, true);
  const std::string folder = kDeepLeaf.substr(0, kDeepLeaf.rfind('/'));
  InodePtr directory = mounted.Open(folder);
  InodePtr leaf = mounted.OpenIn(directory.get(), "leaf.txt");
  std::vector<ntfschar> name = Unicode("leaf.txt");
  ASSERT_EQ(ntfs_delete(mounted.get(), nullptr, leaf.release(), directory.get(), name.data(),
                        static_cast<u8>(name.size())),
            0);
}

void AddFile(const std::string& image) {
  MountedImage mounted(image, true);
  InodePtr root = mounted.Open("/");
  std::vector<ntfschar> name = Unicode("stranger.txt");
  InodePtr file(ntfs_create(root.get(), 0, name.data(), static_cast<u8>(name.size()), S_IFREG));
  ASSERT_TRUE(file);
  ASSERT_EQ(ntfs_inode_close_in_dir(file.release(), root.get()), 0);
}

void TruncateImage(const std::string& image) {
  std::filesystem::resize_file(image, std::filesystem::file_size(image) / 2);
}

struct Damage {
  std::string name;
  std::function<void(const std::string& image)> inflict;
  std::string expected;  // part of a problem line
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedImage : public testing::TestWithParam<Damage> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder;
    ProgramResult made = RunNtfsImage({"create", Pristine(), "--size", "16M", "--cluster", "1024", "--seed", "3"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    ProgramResult recorded = RunNtfsCheck({"record", Pristine(), Manifest()});
    ASSERT_EQ(recorded.exitStatus, 0) << recorded.out;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string Pristine() { return folder_->File("pristine.img"); }
  static std::string Manifest() { return folder_->File("pristine.manifest"); }

  // A copy of the pristine image for one test to damage.
  std::string Copy() {
    const std::string copy = scratch_.File("damaged.img");
    std::filesystem::copy_file(Pristine(), copy);
    return copy;
  }

  static ScratchFolder* folder_;
  ScratchFolder scratch_;
};

ScratchFolder* DamagedImage::folder_ = nullptr;

TEST_P(DamagedImage, IsReportedByVerify) {
  const std::string image = Copy();
  GetParam().inflict(image);
  const std::string before = ReadFileBytes(image);
  ProgramResult verified = RunNtfsCheck({"verify", image, Manifest()});
  EXPECT_EQ(verified.exitStatus, 1) << verified.out;
  EXPECT_NE(verified.out.find(GetParam().expected), std::string::npos) << verified.out;
  EXPECT_TRUE(FileHoldsBytes(image, before)) << "the checker changed the image";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedImage,
    testing::Values(
        Damage{"FlippedDataByte", FlipDataByte, "/fragmented/file-2.bin: content differs"},
        Damage{"ClearedBitmapBit", ClearBitmapBitOfUsedCluster,
               "/fragmented/file-3.bin $DATA maps 1 cluster that $Bitmap marks free"},
        Damage{"CrossLink", CrossLink, "cross-link: /fragmented/file-4.bin $DATA and /fragmented/file-5.bin $DATA"},
        Damage{"DamagedMirror", DamageMirror, "$MFTMirr record 0 differs from MFT record 0"},
        Damage{"BrokenFixups", BreakFixupsOfFileRecord, "has invalid fixups"},
        Damage{"RecordFreeInMftBitmap", FreeRecordInMftBitmap, "is in use but free in the MFT bitmap"},
        Damage{"DeletedFile", DeleteFile, "missing file: " + kDeepLeaf},
        Damage{"AddedFile", AddFile, "added file: /stranger.txt"},
        Damage{"TruncatedImage", TruncateImage, "the image holds"}),
    [](const auto& tested) { return tested.param.name; });

TEST_F(DamagedImage, UntouchedImagePassesAndIsNotChanged) {
  const std::string before = ReadFileBytes(Pristine());
  for (const std::vector<std::string>& args : {std::vector<std::string>{"verify", Pristine(), Manifest()},
                                               std::vector<std::string>{"consistency", Pristine()}}) {
    ProgramResult result = RunNtfsCheck(args);
    EXPECT_EQ(result.exitStatus, 0) << result.out;
  }
  EXPECT_TRUE(FileHoldsBytes(Pristine(), before));
}

// An interrupted move may leave clusters marked in use that nothing maps: no
// data is lost, so the volume passes with the leak told and counted. With
// damage beside it the volume still fails.
TEST_F(DamagedImage, LeakedClusterIsToldButPasses) {
  const std::string image = Copy();
  SetBitmapBitOfFreeCluster(image);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"verify", image, Manifest()}, std::vector<std::string>{"consistency", image}}) {
    ProgramResult result = RunNtfsCheck(args);
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_NE(result.out.find("leak: clusters "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("are marked in use in $Bitmap but nothing maps them"), std::string::npos);
    EXPECT_NE(result.out.find("leaked: 1 cluster marked in use that nothing maps"), std::string::npos);
  }
  CrossLink(image);
  ProgramResult damaged = RunNtfsCheck({"verify", image, Manifest()});
  EXPECT_EQ(damaged.exitStatus, 1) << damaged.out;
  EXPECT_NE(damaged.out.find("cross-link: "), std::string::npos) << damaged.out;
  EXPECT_NE(damaged.out.find("leaked: "), std::string::npos) << damaged.out;
}

TEST_F(DamagedImage, IgnoredPathMayChange) {
  const std::string image = Copy();
  DeleteFile(image);
  AddFile(image);
  ProgramResult verified = RunNtfsCheck(
      {"verify", image, Manifest(), "--ignore", kDeepLeaf, "--ignore", "/stranger.txt"});
  EXPECT_EQ(verified.exitStatus, 0) << verified.out;
}

TEST(Checker, ImageThatIsNoVolumeIsAProblem) {
  ScratchFolder folder;
  const std::string image = folder.File("zeros.img");
  std::ofstream(image).close();
  std::filesystem::resize_file(image, 4 << 20);
  ProgramResult result = RunNtfsCheck({"consistency", image});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.out.find("as an NTFS volume"), std::string::npos) << result.out;
}

struct UnusableCall {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const UnusableCall& call, std::ostream* out) { *out << call.name; }

class CannotCheck : public testing::TestWithParam<UnusableCall> {};

TEST_P(CannotCheck, EndsWithStatusTwo) {
  ScratchFolder folder;
  std::ofstream(folder.File("garbled.manifest")) << "hello\n";
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) args.push_back(arg[0] == '@' ? folder.File(arg.substr(1)) : arg);
  ProgramResult result = RunNtfsCheck(args);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CannotCheck,
    testing::Values(
        UnusableCall{"NoArguments", {}, "A subcommand is required"},
        UnusableCall{"UnknownCommand", {"repair", "@x.img"}, "A subcommand is required"},
        UnusableCall{"IgnoreWithoutPath", {"verify", "@x.img", "@m", "--ignore"}, "--ignore: 1 required TEXT missing"},
        UnusableCall{"IgnoreNotAPath", {"verify", "@x.img", "@m", "--ignore", "x"}, "starts with /"},
        UnusableCall{"MissingImage", {"consistency", "@missing.img"}, "cannot open"},
        UnusableCall{"MissingManifest", {"verify", "@missing.img", "@missing.manifest"}, "cannot open"},
        UnusableCall{"GarbledManifest", {"verify", "@missing.img", "@garbled.manifest"}, "not an ntfs-check manifest"}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace vhtest
