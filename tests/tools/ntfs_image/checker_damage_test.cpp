// ntfs-check against damage done on purpose to a made image: each kind of
// damage is found and named, an untouched image passes, and the checker
// never changes the image it reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "ntfs_test_image.h"
#include "shared_made.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

// "/deep/level-01/…/level-24/leaf.txt": levels below ten get a leading zero, so every level has
// two digits.
const std::string kDeepLeaf = [] {
  std::string path = "/deep";
  for (int level = 1; level <= 24; ++level) path += (level < 10 ? "/level-0" : "/level-") + std::to_string(level);
  return path + "/leaf.txt";
}();

// Each byte of name becomes one UTF-16 code unit, stored little-endian as NTFS keeps names. Only
// ASCII names come through as written.
std::vector<ntfschar> Unicode(const std::string& name) {
  std::vector<ntfschar> units;
  for (char c : name) units.push_back(cpu_to_le16(static_cast<std::uint16_t>(c)));
  return units;
}

// Rewrites one bit of a bitmap attribute through libntfs-3g.
void SetBit(ntfs_attr* bitmap, std::int64_t bit, bool value) {
  // Reads and rewrites just the byte that holds the bit. For example, bit 13 is in byte 1 under
  // mask 0x20.
  std::uint8_t byte = 0;
  ASSERT_EQ(ntfs_attr_pread(bitmap, bit / 8, 1, &byte), 1);
  const auto mask = static_cast<std::uint8_t>(1 << (bit % 8));
  byte = value ? byte | mask : byte & ~mask;
  ASSERT_EQ(ntfs_attr_pwrite(bitmap, bit / 8, 1, &byte), 1);
}

// The mount is closed at the end of the inner block, before FlipByte writes to the raw image file.
void FlipDataByte(const std::string& image) {
  std::int64_t offset = 0;
  {
    MountedImage mounted(image);
    // Byte 17 of the first cluster of the fourth allocated run of file-2.
    offset = AllocatedRuns(mounted.Runs("/fragmented/file-2.bin"))[3].lcn * mounted.ClusterSize() + 17;
  }
  FlipByte(image, offset);
}

void ClearBitmapBitOfUsedCluster(const std::string& image) {
  MountedImage mounted(image, true);
  // The first cluster of file-3's second run is marked free while the file still maps it.
  SetBit(mounted.get()->lcnbmp_na, AllocatedRuns(mounted.Runs("/fragmented/file-3.bin"))[1].lcn, false);
}

// Reads the whole cluster bitmap and walks down from the last cluster to the highest free one.
// Marking that cluster used makes a one-cluster leak.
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
  // Sets the run's start to file-5's first cluster. Only the runlist in memory changes until the
  // mapping pairs are rewritten below, and the dirty flag lets that happen.
  data->rl[0].lcn = target;
  NAttrSetRunlistDirty(data.get());
  ASSERT_EQ(ntfs_attr_update_mapping_pairs(data.get(), 0), 0);
}

// The first run of file-4 is moved so that it ends past the last cluster.
void RunPastTheEnd(const std::string& image) {
  MountedImage mounted(image, true);
  InodePtr file = mounted.Open("/fragmented/file-4.bin");
  AttrPtr data = mounted.Attribute(file.get(), AT_DATA);
  ASSERT_EQ(ntfs_attr_map_whole_runlist(data.get()), 0);
  // The run must be longer than one cluster. Then, starting at the last cluster, it runs past the
  // end of the volume.
  ASSERT_GT(data->rl[0].length, 1);
  data->rl[0].lcn = mounted.get()->nr_clusters - 1;
  NAttrSetRunlistDirty(data.get());
  ASSERT_EQ(ntfs_attr_update_mapping_pairs(data.get(), 0), 0);
}

void DamageMirror(const std::string& image) {
  std::int64_t offset = 0;
  {
    MountedImage mounted(image);
    // A byte inside record 0 of $MFTMirr. The byte is changed only in the mirror, so the mirror
    // and the MFT then disagree.
    offset = mounted.get()->mftmirr_lcn * mounted.ClusterSize() + 0x60;
  }
  FlipByte(image, offset);
}

void BreakFixupsOfFileRecord(const std::string& image) {
  std::int64_t offset = 0;
  {
    MountedImage mounted(image);
    // The last byte of the record's first 512-byte block. In NTFS that block ends with the update
    // sequence number, so changing it makes the fixup check fail.
    offset = mounted.RecordByteOffset(mounted.Open("/fragmented/file-1.bin")->mft_no, NTFS_BLOCK_SIZE - 1);
  }
  FlipByte(image, offset);
}

void FreeRecordInMftBitmap(const std::string& image) {
  MountedImage mounted(image, true);
  const std::int64_t record = static_cast<std::int64_t>(mounted.Open("/streams/file-2.txt")->mft_no);
  // The record stays in use in the MFT, but its bit in the MFT bitmap now says free.
  SetBit(mounted.get()->mftbmp_na, record, false);
}

void DeleteFile(const std::string& image) {
  MountedImage mounted(image, true);
  const std::string folder = kDeepLeaf.substr(0, kDeepLeaf.rfind('/'));
  InodePtr directory = mounted.Open(folder);
  InodePtr leaf = mounted.OpenIn(directory.get(), "leaf.txt");
  std::vector<ntfschar> name = Unicode("leaf.txt");
  // release() hands the inode to ntfs_delete, so the InodePtr does not close it a second time.
  ASSERT_EQ(
      ntfs_delete(mounted.get(), nullptr, leaf.release(), directory.get(), name.data(), static_cast<u8>(name.size())),
      0);
}

void AddFile(const std::string& image) {
  MountedImage mounted(image, true);
  InodePtr root = mounted.Open("/");
  std::vector<ntfschar> name = Unicode("stranger.txt");
  InodePtr file(ntfs_create(root.get(), 0, name.data(), static_cast<u8>(name.size()), S_IFREG));
  ASSERT_TRUE(file);
  // The new inode is closed together with its parent directory. release() keeps the InodePtr from
  // closing it again.
  ASSERT_EQ(ntfs_inode_close_in_dir(file.release(), root.get()), 0);
}

// Splits "/dir/name" into the open directory and the name.
std::pair<InodePtr, std::string> ParentOf(const MountedImage& mounted, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return {mounted.Open(slash == 0 ? "/" : path.substr(0, slash)), path.substr(slash + 1)};
}

// type is S_IFREG for a file or S_IFDIR for a directory.
void CreateAt(const std::string& image, const std::string& path, mode_t type) {
  MountedImage mounted(image, true);
  auto [directory, name] = ParentOf(mounted, path);
  std::vector<ntfschar> units = Unicode(name);
  InodePtr made(ntfs_create(directory.get(), 0, units.data(), static_cast<u8>(units.size()), type));
  ASSERT_TRUE(made) << path;
  ASSERT_EQ(ntfs_inode_close_in_dir(made.release(), directory.get()), 0);
}

void DeleteAt(const std::string& image, const std::string& path) {
  MountedImage mounted(image, true);
  auto [directory, name] = ParentOf(mounted, path);
  InodePtr file = mounted.OpenIn(directory.get(), name);
  std::vector<ntfschar> units = Unicode(name);
  ASSERT_EQ(
      ntfs_delete(mounted.get(), nullptr, file.release(), directory.get(), units.data(), static_cast<u8>(units.size())),
      0);
}

// A new name in the same directory, the old one removed.
void RenameAt(const std::string& image, const std::string& path, const std::string& newName) {
  MountedImage mounted(image, true);
  auto [directory, name] = ParentOf(mounted, path);
  InodePtr file = mounted.OpenIn(directory.get(), name);
  std::vector<ntfschar> added = Unicode(newName);
  // The new name is linked before the old one is removed, so the file has a name at every step.
  ASSERT_EQ(ntfs_link(file.get(), directory.get(), added.data(), static_cast<u8>(added.size())), 0);
  std::vector<ntfschar> removed = Unicode(name);
  ASSERT_EQ(ntfs_delete(mounted.get(), nullptr, file.release(), directory.get(), removed.data(),
                        static_cast<u8>(removed.size())),
            0);
}

// Changes the $STANDARD_INFORMATION of the file at path through the inode's
// copy of it, which libntfs-3g writes back when the inode is closed.
void ChangeInode(const std::string& image, const std::string& path, const std::function<void(ntfs_inode*)>& change) {
  MountedImage mounted(image, true);
  auto [directory, name] = ParentOf(mounted, path);
  InodePtr file = mounted.OpenIn(directory.get(), name);
  ASSERT_TRUE(file) << path;
  change(file.get());
  // Marking the inode dirty makes libntfs-3g write the changed fields back when file closes the
  // inode. Since file is declared after mounted, it is destroyed before the volume is unmounted.
  ntfs_inode_mark_dirty(file.get());
}

// The problem lines of ntfs-check's output: neither leaks nor the summary.
std::vector<std::string> ProblemLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    // The "leak" prefix covers both the "leak:" lines and the "leaked:" total.
    if (line.rfind("leak", 0) != 0) lines.push_back(line);
  }
  return lines;
}

void TruncateImage(const std::string& image) {
  // Cuts the image file to half its size, so the volume claims more clusters than the file holds.
  std::filesystem::resize_file(image, std::filesystem::file_size(image) / 2);
}

// One kind of damage: the function that applies it to an image copy, and text that some problem
// line must contain.
struct Damage {
  std::string name;
  std::function<void(const std::string& image)> inflict;
  std::string expected;  // part of a problem line
};

// Makes gtest print the case's name instead of the bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// A made image and its manifest, shared by the tests of a run; each test
// damages a copy.
class PristineImage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SharedMade gives the folder that holds the pristine image and its manifest. The maker writes
    // both and reports whether both steps succeeded.
    folder_ = SharedMade(
        NTFS_IMAGE_TOOL " create --size 16M --cluster 1024 --seed 3; " NTFS_CHECK_TOOL " record",
        [](const std::filesystem::path& folder) {
          const std::string image = (folder / "pristine.img").string();
          ProgramResult made = RunNtfsImage({"create", image, "--size", "16M", "--cluster", "1024", "--seed", "3"});
          EXPECT_EQ(made.exitStatus, 0) << made.err;
          ProgramResult recorded = RunNtfsCheck({"record", image, (folder / "pristine.manifest").string()});
          // The checker's report goes to standard output, so that is what is shown on failure.
          EXPECT_EQ(recorded.exitStatus, 0) << recorded.out;
          return made.exitStatus == 0 && recorded.exitStatus == 0;
        });
  }
  static std::string Pristine() { return (folder_ / "pristine.img").string(); }
  static std::string Manifest() { return (folder_ / "pristine.manifest").string(); }

  // A copy of the pristine image for one test to damage.
  std::string Copy() {
    // copy_file fails when the target exists, so Copy is meant to be called once per test, in that
    // test's own scratch folder.
    const std::string copy = scratch_.File("damaged.img");
    std::filesystem::copy_file(Pristine(), copy);
    return copy;
  }

  // Static, so all tests of a suite share one image. Each suite's SetUpTestSuite sets it.
  static inline std::filesystem::path folder_;
  ScratchFolder scratch_;
};

class DamagedImage : public PristineImage, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedImage, IsReportedByVerify) {
  const std::string image = Copy();
  GetParam().inflict(image);
  // Read after the damage, so the comparison below shows only what the checker itself wrote.
  const std::string before = ReadFileBytes(image);
  ProgramResult verified = RunNtfsCheck({"verify", image, Manifest()});
  // Status 1 means problems were found, as opposed to 2 for a call that could not be checked.
  EXPECT_EQ(verified.exitStatus, 1) << verified.out;
  EXPECT_NE(verified.out.find(GetParam().expected), std::string::npos) << verified.out;
  EXPECT_TRUE(FileHoldsBytes(image, before)) << "the checker changed the image";
}

// Each kind of damage is applied to a fresh copy, and its name is used for the test's name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedImage,
    testing::Values(Damage{"FlippedDataByte", FlipDataByte, "/fragmented/file-2.bin: content differs"},
                    Damage{"ClearedBitmapBit", ClearBitmapBitOfUsedCluster,
                           "/fragmented/file-3.bin $DATA maps 1 cluster that $Bitmap marks free"},
                    Damage{"CrossLink", CrossLink,
                           "cross-link: /fragmented/file-4.bin $DATA and /fragmented/file-5.bin $DATA"},
                    Damage{"RunPastTheEnd", RunPastTheEnd, "beyond the end of the volume ("},
                    Damage{"DamagedMirror", DamageMirror, "$MFTMirr record 0 differs from MFT record 0"},
                    Damage{"BrokenFixups", BreakFixupsOfFileRecord, "has invalid fixups"},
                    Damage{"RecordFreeInMftBitmap", FreeRecordInMftBitmap, "is in use but free in the MFT bitmap"},
                    Damage{"DeletedFile", DeleteFile, "missing file: " + kDeepLeaf},
                    Damage{"AddedFile", AddFile, "added file: /stranger.txt"},
                    Damage{"TruncatedImage", TruncateImage, "the image holds"}),
    [](const auto& tested) { return tested.param.name; });

TEST_F(DamagedImage, UntouchedImagePassesAndIsNotChanged) {
  const std::string before = ReadFileBytes(Pristine());
  // Both checks must pass on the untouched image: the comparison against the manifest and the
  // check of the volume on its own.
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
  // Exactly one cluster is leaked, hence "1 cluster" in the total checked below.
  SetBitmapBitOfFreeCluster(image);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"verify", image, Manifest()}, std::vector<std::string>{"consistency", image}}) {
    ProgramResult result = RunNtfsCheck(args);
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_NE(result.out.find("leak: clusters "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("are marked in use in $Bitmap but nothing maps them"), std::string::npos);
    EXPECT_NE(result.out.find("leaked: 1 cluster marked in use that nothing maps"), std::string::npos);
  }
  // Applied on top of the leak. It fails the volume, and the leak total is still printed.
  CrossLink(image);
  ProgramResult damaged = RunNtfsCheck({"verify", image, Manifest()});
  EXPECT_EQ(damaged.exitStatus, 1) << damaged.out;
  EXPECT_NE(damaged.out.find("cross-link: "), std::string::npos) << damaged.out;
  EXPECT_NE(damaged.out.find("leaked: "), std::string::npos) << damaged.out;
}

// Leaks in many ranges, some of them at the ends of 64-cluster words: each
// range counted, the first twenty told and the rest summed up.
TEST_F(DamagedImage, ManyLeakedRangesAreSummedUp) {
  const std::string image = Copy();
  {
    MountedImage mounted(image, true);
    ntfs_attr* bitmap = mounted.get()->lcnbmp_na;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(bitmap->data_size));
    ASSERT_EQ(ntfs_attr_pread(bitmap, 0, static_cast<s64>(bits.size()), bits.data()), static_cast<s64>(bits.size()));
    // Uses the local copy of the bitmap, which is updated below as bits are set, so a cluster
    // already marked is never taken as free again.
    auto isFree = [&](std::int64_t lcn) { return (bits[static_cast<std::size_t>(lcn / 8)] >> (lcn % 8) & 1) == 0; };
    int ranges = 0;
    // Starts at 1 and stops before the last cluster so that both neighbours exist. It stops once
    // 25 clusters are marked.
    for (std::int64_t lcn = 1; ranges < 25 && lcn + 1 < mounted.get()->nr_clusters; ++lcn) {
      // A free cluster with free neighbours, at a word's first or last bit or inside one.
      const bool wordEdge = lcn % 64 == 0 || lcn % 64 == 63;
      if (isFree(lcn - 1) && isFree(lcn) && isFree(lcn + 1) && (wordEdge || lcn % 7 == 0)) {
        // The chosen cluster has free neighbours on both sides, so each mark is a separate
        // one-cluster range. With 25 ranges, the first 20 are told and 5 ranges of 5 clusters in
        // all are summed up.
        SetBit(bitmap, lcn, true);
        bits[static_cast<std::size_t>(lcn / 8)] |= static_cast<std::uint8_t>(1 << (lcn % 8));
        // Skips the free neighbour, which could not be chosen anyway, so the next choice is at
        // least two clusters further on.
        ++lcn;
        ++ranges;
      }
    }
    ASSERT_EQ(ranges, 25);
  }
  ProgramResult result = RunNtfsCheck({"consistency", image});
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  EXPECT_NE(result.out.find("... and 5 more ranges (5 clusters) marked in use in $Bitmap that nothing maps"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("leaked: 25 clusters marked in use that nothing maps"), std::string::npos) << result.out;
}

// A record of a volume on which a file no longer reads: it fails and keeps
// no manifest, unless --readable asks for the streams that do read.
TEST_F(DamagedImage, ReadableRecordKeepsTheStreamsThatRead) {
  const std::string image = Copy();
  BreakFixupsOfFileRecord(image);
  const std::string manifest = scratch_.File("readable.manifest");
  ProgramResult whole = RunNtfsCheck({"record", image, manifest});
  // The broken record cannot be read, so a full record fails and leaves no manifest file.
  EXPECT_EQ(whole.exitStatus, 1) << whole.out;
  EXPECT_FALSE(std::filesystem::exists(manifest));

  ProgramResult readable = RunNtfsCheck({"record", image, manifest, "--readable"});
  EXPECT_EQ(readable.exitStatus, 1) << readable.out;
  // The first line of the report names the unreadable file.
  EXPECT_EQ(readable.out.rfind("/fragmented/file-1.bin: cannot open record ", 0), 0u) << readable.out;
  const std::string kept = ReadFileBytes(manifest);
  EXPECT_EQ(kept.find("stream\t/fragmented/file-1.bin\t"), std::string::npos);
  const std::string pristine = ReadFileBytes(Manifest());
  for (const char* stream : {"stream\t/fragmented/file-2.bin\t", "stream\t/streams/file-2.txt\t"}) {
    const std::size_t at = pristine.find(stream);
    ASSERT_NE(at, std::string::npos) << stream;
    // Each kept stream line must equal the whole line in the pristine manifest, up to its line
    // break.
    EXPECT_NE(kept.find(pristine.substr(at, pristine.find('\n', at) - at)), std::string::npos) << stream;
  }
}

TEST_F(DamagedImage, IgnoredPathMayChange) {
  const std::string image = Copy();
  DeleteFile(image);
  AddFile(image);
  ProgramResult verified =
      RunNtfsCheck({"verify", image, Manifest(), "--ignore", kDeepLeaf, "--ignore", "/stranger.txt"});
  EXPECT_EQ(verified.exitStatus, 0) << verified.out;
}

// Changes in the middle of the walk order are reported each with its own
// lines and nothing else: the entries after them still pair up.
struct Change {
  std::string name;
  std::function<void(const std::string& image)> make;
  std::vector<std::string> lines;  // the start of each problem line, in order
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class ChangedImage : public PristineImage, public testing::WithParamInterface<Change> {};

TEST_P(ChangedImage, IsReportedExactly) {
  const std::string image = Copy();
  GetParam().make(image);
  ProgramResult verified = RunNtfsCheck({"verify", image, Manifest()});
  EXPECT_EQ(verified.exitStatus, 1) << verified.out;
  const std::vector<std::string> lines = ProblemLines(verified.out);
  // The count must match, so a change may cause no extra lines, such as entries that no longer
  // pair up.
  ASSERT_EQ(lines.size(), GetParam().lines.size()) << verified.out;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(GetParam().lines[i], 0), 0u) << lines[i];
}

INSTANTIATE_TEST_SUITE_P(
    InTheMiddle, ChangedImage,
    testing::Values(Change{"Added",
                           [](const std::string& image) { CreateAt(image, "/fragmented/file-2a.bin", S_IFREG); },
                           {"added file: /fragmented/file-2a.bin"}},
                    Change{"Removed",
                           [](const std::string& image) { DeleteAt(image, "/streams/file-2.txt"); },
                           {"/streams: data modification time is ", "/streams: MFT change time is ",
                            "missing file: /streams/file-2.txt"}},
                    Change{"Renamed",
                           [](const std::string& image) { RenameAt(image, "/fragmented/file-3.bin", "renamed.bin"); },
                           {"/fragmented: data modification time is ", "/fragmented: MFT change time is ",
                            "missing file: /fragmented/file-3.bin", "added file: /fragmented/renamed.bin"}},
                    Change{"Changed", FlipDataByte, {"/fragmented/file-2.bin: content differs (SHA-256 "}},
                    Change{"AddedAndRemoved",
                           [](const std::string& image) {
                             CreateAt(image, "/fragmented/file-3a", S_IFDIR);
                             CreateAt(image, "/fragmented/file-3a/inner.bin", S_IFREG);
                             DeleteAt(image, "/fragmented/file-4.bin");
                           },
                           {"/fragmented: data modification time is ", "/fragmented: MFT change time is ",
                            "missing file: /fragmented/file-4.bin", "added directory: /fragmented/file-3a",
                            "added file: /fragmented/file-3a/inner.bin"}}),
    [](const auto& tested) { return tested.param.name; });

// Times and attribute flags changed after the record, one field at a time
// and together, on a file and on a directory; each field named on its own
// line, the streams still matching.
INSTANTIATE_TEST_SUITE_P(
    TimesAndAttributes, ChangedImage,
    testing::Values(
        Change{"CreationTime",
               [](const std::string& image) {
                 ChangeInode(image, "/fragmented/file-2.bin", [](ntfs_inode* inode) {
                   // Adds one tick to the creation time. NTFS times count 100-nanosecond units
                   // since 1601.
                   inode->creation_time = cpu_to_sle64(sle64_to_cpu(inode->creation_time) + 1);
                 });
               },
               {"/fragmented/file-2.bin: creation time is "}},
        Change{"AccessTime",
               [](const std::string& image) {
                 ChangeInode(image, "/fragmented/file-2.bin", [](ntfs_inode* inode) {
                   // A fixed value, so the start of the printed line is known exactly.
                   inode->last_access_time = cpu_to_sle64(132'000'000'000'000'000);
                 });
               },
               {"/fragmented/file-2.bin: access time is 2019-04-17 18:40:00.0000000 UTC, was "}},
        Change{"ModificationAndMftChangeTimes",
               [](const std::string& image) {
                 ChangeInode(image, "/streams/file-2.txt", [](ntfs_inode* inode) {
                   // Sets the data modification time and the MFT change time to the current time,
                   // and leaves the other times alone.
                   ntfs_inode_update_times(inode, static_cast<ntfs_time_update_flags>(NTFS_UPDATE_MCTIME));
                 });
               },
               {"/streams/file-2.txt: data modification time is ", "/streams/file-2.txt: MFT change time is "}},
        Change{"FileAttributes",
               [](const std::string& image) {
                 ChangeInode(image, "/fragmented/file-3.bin", [](ntfs_inode* inode) {
                   // The attributes were 0x20. Adding FILE_ATTR_READONLY (0x01) and
                   // FILE_ATTR_HIDDEN (0x02) makes 0x23.
                   inode->flags = static_cast<FILE_ATTR_FLAGS>(inode->flags | FILE_ATTR_READONLY | FILE_ATTR_HIDDEN);
                 });
               },
               {"/fragmented/file-3.bin: attributes are 0x00000023, were 0x00000020"}},
        Change{"DirectoryTimeAndAttributes",
               [](const std::string& image) {
                 ChangeInode(image, "/streams", [](ntfs_inode* inode) {
                   // Zero is the NTFS epoch, printed as 1601-01-01 00:00:00.
                   inode->last_mft_change_time = cpu_to_sle64(0);
                   inode->flags = static_cast<FILE_ATTR_FLAGS>(inode->flags | FILE_ATTR_SYSTEM);
                 });
               },
               {"/streams: MFT change time is 1601-01-01 00:00:00.0000000 UTC, was ", "/streams: attributes are "}}),
    [](const auto& tested) { return tested.param.name; });

// Names whose order differs between bytes, letter case and whole paths: a
// directory "a" holds entries that come before its sibling "a b" in the walk
// but after it by the bytes of the paths.
TEST_F(DamagedImage, NamesInAnyOrderPairUp) {
  const std::string image = Copy();
  // Parents are created before their entries.
  for (const char* path : {"/order", "/order/a", "/order/a/z"}) CreateAt(image, path, S_IFDIR);
  for (const char* path : {"/order/B.txt", "/order/a b.txt", "/order/a-c.txt", "/order/a/inner.txt",
                           "/order/a/z/deepest.txt", "/order/a0.txt", "/order/\xc3\xa9.txt"}) {
    CreateAt(image, path, S_IFREG);
  }
  const std::string manifest = scratch_.File("order.manifest");
  // A new manifest for this image, so only the deletions below differ from it.
  ProgramResult recorded = RunNtfsCheck({"record", image, manifest});
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.out;
  ProgramResult verified = RunNtfsCheck({"verify", image, manifest});
  EXPECT_EQ(verified.exitStatus, 0) << verified.out;
  DeleteAt(image, "/order/a b.txt");
  DeleteAt(image, "/order/a/inner.txt");
  verified = RunNtfsCheck({"verify", image, manifest});
  EXPECT_EQ(verified.exitStatus, 1);
  const std::vector<std::string> expected = {
      "/order: data modification time is ", "/order: MFT change time is ",  "/order/a: data modification time is ",
      "/order/a: MFT change time is ",      "missing file: /order/a b.txt", "missing file: /order/a/inner.txt"};
  const std::vector<std::string> lines = ProblemLines(verified.out);
  ASSERT_EQ(lines.size(), expected.size()) << verified.out;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
}

// A manifest that lost its end, or with an entry out of its place, is refused
// before the volume is looked at.
TEST_F(DamagedImage, DamagedManifestIsRefused) {
  const std::string text = ReadFileBytes(Manifest());
  const std::size_t closing = text.rfind("end\t");
  // Three damaged manifests: one cut just after the first tab past its middle; one cut before the
  // "end" line; and one with a second root directory entry placed before the "end" line.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {text.substr(0, text.find('\t', text.size() / 2) + 1), "cut short"},
      {text.substr(0, closing), "without its closing line"},
      {text.substr(0, closing) + "dir\t/\t0\t0\t0\t0\t00000010\n" + text.substr(closing),
       "is out of order or repeated"}};
  for (const auto& [damaged, message] : cases) {
    const std::string path = scratch_.File("damaged.manifest");
    // A temporary ofstream writes the text and closes at the end of the statement, before the
    // checker reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    ProgramResult verified = RunNtfsCheck({"verify", Pristine(), path});
    // A manifest that cannot be used ends with status 2. The message goes to standard error and
    // names the file, and standard output stays empty.
    EXPECT_EQ(verified.exitStatus, 2) << message;
    EXPECT_NE(verified.err.find(message), std::string::npos) << verified.err;
    EXPECT_NE(verified.err.find(path), std::string::npos) << verified.err;
    EXPECT_EQ(verified.out, "");
  }
}

TEST(Checker, ImageThatIsNoVolumeIsAProblem) {
  ScratchFolder folder;
  const std::string image = folder.File("zeros.img");
  std::ofstream(image).close();
  // 4 << 20 bytes is 4 MiB of zeros. Since the file opens but holds no volume, the result is
  // status 1, not the status 2 of a call that cannot be made.
  std::filesystem::resize_file(image, 4 << 20);
  ProgramResult result = RunNtfsCheck({"consistency", image});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.out.find("as an NTFS volume"), std::string::npos) << result.out;
}

// An argument list that the checker must refuse with status 2, and text its error must contain.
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
  // An argument starting with '@' names a file in the test's scratch folder. Only garbled.manifest
  // is written there.
  for (const std::string& arg : GetParam().args) args.push_back(arg[0] == '@' ? folder.File(arg.substr(1)) : arg);
  ProgramResult result = RunNtfsCheck(args);
  EXPECT_EQ(result.exitStatus, 2);
  // GarbledManifest passes a missing image yet expects the manifest's message, so the manifest is
  // read before the image.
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
