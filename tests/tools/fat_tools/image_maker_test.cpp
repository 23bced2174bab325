// fat-image makes what it says, as the host's own tools see it: fsck.fat
// finds nothing, mtools lists the long names and attributes, the chains lie
// in pieces where a mix asks for it, and the same arguments make the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fat_images.h"
#include "fat_test_image.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

// One image shape: the FAT width and the --size and --cluster words passed to fat-image as they
// stand.
struct Shape {
  int fatBits;
  std::string size;
  std::string cluster;
};

// Lets gtest print a parameter as "FAT16 512" instead of raw bytes when a case fails.
void PrintTo(const Shape& shape, std::ostream* out) { *out << "FAT" << shape.fatBits << " " << shape.cluster; }

// The number of contiguous runs in the entry's chain, so 1 means unfragmented.
std::size_t Pieces(const vh::fat::TreeEntry& entry) { return vh::fat::Extents(entry.chain.clusters).size(); }

class MadeImage : public testing::TestWithParam<Shape> {
 protected:
  TempFolder folder_;
};

TEST_P(MadeImage, HoldsEveryMixAsTheHostToolsSeeIt) {
  const Shape& shape = GetParam();
  const std::string image = (folder_ / "made.img").string();
  const ProgramResult made = RunFatImage({"create", image, "--fat", std::to_string(shape.fatBits), "--size", shape.size,
                                          "--cluster", shape.cluster, "--seed", "11"});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  // The host's fsck must report no findings on a freshly made image.
  EXPECT_EQ(FatCheckFindings(image), "");

  const std::string manifest = image + ".manifest";
  // Recording a manifest and verifying it against the same image must round-trip with exit 0.
  const ProgramResult recorded = RunFatCheck({"record", image, manifest});
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.out;
  const ProgramResult verified = RunFatCheck({"verify", image, manifest});
  EXPECT_EQ(verified.exitStatus, 0) << verified.out;
  // fat-check reads names through mtools in UTF-8, whatever the test's locale.
  EXPECT_NE(ReadFileBytes(manifest).find("file\t/Long Names/Ünïcödé naïve café.txt\t"), std::string::npos);
  // The hidden, system and archive bits show in the manifest as "ASH".
  EXPECT_NE(ReadFileBytes(manifest).find("file\t/pagefile.sys\tpagefile.sys\tASH\t"), std::string::npos);

  const std::vector<std::string> listed = ListFatTree(image);
  for (const std::string& path : std::vector<std::string>{
           "/Long Names/A file with a rather long name.txt", "/Long Names/" + std::string(200, 'n') + ".long",
           "/bigdir/entry-0300.dat",
           "/deep/level-01/level-02/level-03/level-04/level-05/level-06/level-07/level-08/level-09/level-10/level-11/"
           "level-12/level-13/level-14/level-15/level-16/level-17/level-18/level-19/level-20/leaf.txt"}) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), path), listed.end()) << path;
  }
  // entry-0007 must be absent, because the maker deletes it to leave a hole among the other bigdir
  // entries.
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "/bigdir/entry-0007.dat"), listed.end()) << "deleted for a hole";

  // Interleaving and the paging-file mix must each split these chains into at least three pieces.
  for (const char* file :
       {"/interleaved/file-1.bin", "/interleaved/file-2.bin", "/interleaved/file-3.bin", "/pagefile.sys"}) {
    EXPECT_GE(Pieces(FindEntry(image, file)), 3u) << file;
  }
  for (const char* folder : {"/folders/alpha", "/folders/beta", "/folders/gamma"}) {
    EXPECT_GE(Pieces(FindEntry(image, folder)), 3u) << folder;
  }
  // Only on FAT32 is the root directory a cluster chain that can be fragmented. FAT16 keeps its
  // root in a fixed region.
  if (shape.fatBits == 32) {
    EXPECT_GE(Pieces(FindEntry(image, "/")), 3u) << "the FAT32 root";
  }

  const vh::fat::TreeEntry pagingFile = FindEntry(image, "/pagefile.sys");
  EXPECT_EQ(pagingFile.attributes & (vh::fat::kAttrHidden | vh::fat::kAttrSystem),
            vh::fat::kAttrHidden | vh::fat::kAttrSystem);
  // The paging file's size must be a whole number of MiB.
  EXPECT_EQ(pagingFile.size % (1u << 20), 0u);
  // 0x07 is the read-only, hidden and system attribute bits together.
  EXPECT_EQ(FindEntry(image, "/attributes/all three.dat").attributes & 0x07, 0x07);
  EXPECT_NE(FindEntry(image, "/attributes/Hidden Folder").attributes & vh::fat::kAttrHidden, 0);
  EXPECT_EQ(FindEntry(image, "/attributes/no-archive.txt").attributes & vh::fat::kAttrArchive, 0);
}

// Two sizes and two cluster sizes for each FAT width. The name lambda turns {16, "16M", "512"}
// into "Fat16Cluster512".
INSTANTIATE_TEST_SUITE_P(Shapes, MadeImage,
                         testing::Values(Shape{16, "16M", "512"}, Shape{16, "64M", "4096"}, Shape{32, "40M", "512"},
                                         Shape{32, "300M", "4096"}),
                         [](const auto& tested) {
                           return "Fat" + std::to_string(tested.param.fatBits) + "Cluster" + tested.param.cluster;
                         });

// Determinism: the same seed must reproduce the image byte for byte, and a different seed must
// change it.
TEST(FatImageMaker, SameArgumentsMakeTheSameBytesAndAnotherSeedOthers) {
  TempFolder folder;
  auto make = [&](const std::string& name, const std::string& seed) {
    const std::string image = (folder / name).string();
    const ProgramResult made = RunFatImage({"create", image, "--fat", "16", "--size", "8M", "--cluster", "512",
                                            "--seed", seed, "--mix", "interleaved,long-names"});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return ReadFileBytes(image);
  };
  const std::string first = make("one.img", "4");
  // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing two 8 MiB images.
  EXPECT_TRUE(first == make("two.img", "4"));
  EXPECT_FALSE(first == make("three.img", "5"));
}

TEST(FatImageMaker, ListsThePagingFileInTheMachinesRegistry) {
  TempFolder folder;
  const std::string machine = (folder / "m").string();
  const std::string image = (folder / "d.img").string();
  // The machine must exist before fat-image can write the paging file into its registry.
  ASSERT_EQ(RunProgram(MACHINE_TOOL, {"create", machine, "--os", "nt5"}).exitStatus, 0);
  const ProgramResult made = RunFatImage(
      {"create", image, "--fat", "16", "--size", "40M", "--mix", "pagefile", "--machine", machine, "--drive", "d:"});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const ProgramResult value = RunProgram(
      MACHINE_TOOL, {"reg", machine, "get",
                     "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management", "PagingFiles"});
  EXPECT_EQ(value.exitStatus, 0) << value.err;
  // The drive given as "d:" comes back upper-cased, and the two trailing numbers agree with the 1
  // MiB file checked below.
  EXPECT_NE(value.out.find("D:\\pagefile.sys 1 1"), std::string::npos) << value.out;
  EXPECT_EQ(FindEntry(image, "/pagefile.sys").size, 1u << 20);
}

// One refused invocation: its test name, the arguments after "create", the expected exit status (2
// for bad words, 1 for a failure found while working) and a piece of the stderr text.
struct WrongCall {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string message;
};

void PrintTo(const WrongCall& call, std::ostream* out) { *out << call.name; }

class RefusedCall : public testing::TestWithParam<WrongCall> {};

TEST_P(RefusedCall, SaysWhyAndLeavesNoImage) {
  TempFolder folder;
  WriteFileBytes(folder / "exists.img", "keep me");
  std::vector<std::string> args = {"create"};
  // An argument starting with '@' names a file in this test's temporary folder, so each case can
  // point at new.img, exists.img or a machine folder m that never gets created.
  for (const std::string& arg : GetParam().args)
    args.push_back(arg[0] == '@' ? (folder / arg.substr(1)).string() : arg);
  const ProgramResult result = RunFatImage(args);
  EXPECT_EQ(result.exitStatus, GetParam().status);
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  // Whatever the reason for refusal, no new image may be left behind and an existing file must
  // keep its bytes.
  EXPECT_FALSE(std::filesystem::exists(folder / "new.img"));
  EXPECT_EQ(ReadFileBytes(folder / "exists.img"), "keep me");
}

// TooFewClustersForFat32 and MachineMissing fail only after work on the image has begun, so they
// check that the image was removed again.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedCall,
    testing::Values(
        WrongCall{"Fat12", {"@new.img", "--fat", "12", "--size", "8M"}, 2, "--fat must be 16 or 32"},
        WrongCall{"OddCluster", {"@new.img", "--fat", "16", "--size", "8M", "--cluster", "3000"}, 2, "power of two"},
        WrongCall{"UnknownMix", {"@new.img", "--fat", "16", "--size", "8M", "--mix", "sparse"}, 2, "unknown mix"},
        WrongCall{"OddSize", {"@new.img", "--fat", "16", "--size", "1000"}, 2, "multiple of 512"},
        WrongCall{"MachineWithoutPagingFile",
                  {"@new.img", "--fat", "16", "--size", "8M", "--mix", "deep", "--machine", "@m"},
                  2,
                  "--mix pagefile"},
        WrongCall{"DriveWithoutMachine", {"@new.img", "--fat", "16", "--size", "8M", "--drive", "D:"}, 2, "--machine"},
        WrongCall{"ImageExists", {"@exists.img", "--fat", "16", "--size", "8M"}, 1, "exists already"},
        WrongCall{"TooFewClustersForFat32", {"@new.img", "--fat", "32", "--size", "8M"}, 1, "(image removed)"},
        WrongCall{
            "MachineMissing",
            {"@new.img", "--fat", "16", "--size", "8M", "--cluster", "512", "--mix", "pagefile", "--machine", "@m"},
            1,
            "PagingFiles"}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace vhtest
