// fat-check against damage done on purpose to a made image, FAT16 and FAT32:
// each kind of damage is found and named, an untouched image passes, leaked
// clusters pass and are counted, and the checker never changes the image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "fat_images.h"
#include "fat_test_image.h"
#include "shared_made.h"
#include "temp_folder.h"

namespace vhtest {
namespace {

// Files of the made image that the damages locate with FindEntry and alter.
const std::string kFile1 = "/interleaved/file-1.bin";
const std::string kFile2 = "/interleaved/file-2.bin";
const std::string kFile3 = "/interleaved/file-3.bin";
const std::string kLongFile = "/Long Names/A file with a rather long name.txt";

// The end-of-chain mark a damage writes into a FAT entry, one value per FAT width.
std::uint32_t EndOfChain(int fatBits) { return fatBits == 16 ? 0xFFFFu : 0x0FFFFFFFu; }

// Each damage returns the problem line (or part of it) the checker must print.
using Inflict = std::function<std::string(const std::string& image, int fatBits)>;

// Flips a byte inside the long-named file's first cluster. Its content then differs from the
// manifest, while the FAT and the directories stay intact.
std::string FlipDataByte(const std::string& image, int) {
  FlipByte(image, ClusterOffset(image, FindEntry(image, kLongFile).firstCluster) + 17);
  return kLongFile + ": content differs";
}

std::string CrossLink(const std::string& image, int) {
  const std::uint32_t target = FindEntry(image, kFile1).firstCluster;
  // Points file-2's last cluster at file-1's first, so both chains run through file-1's clusters;
  // the message names the first cluster they share.
  SetFatEntry(image, FindEntry(image, kFile2).chain.clusters.back(), target);
  return "cross-link: " + kFile1 + " and " + kFile2 + " share cluster " + std::to_string(target);
}

std::string BreakChain(const std::string& image, int) {
  // Marks file-3's second cluster free while the first still links to it, which needs file-3 to
  // span at least two clusters.
  const std::uint32_t second = FindEntry(image, kFile3).chain.clusters[1];
  SetFatEntry(image, second, 0);
  return kFile3 + ": cluster " + std::to_string(second) + " is free in the FAT but the chain holds it";
}

std::string LoopChain(const std::string& image, int) {
  const vh::fat::TreeEntry file = FindEntry(image, kFile1);
  // Points the last cluster back at the first, making a cycle.
  SetFatEntry(image, file.chain.clusters.back(), file.firstCluster);
  return kFile1 + ": the chain loops";
}

std::string ShortenChain(const std::string& image, int fatBits) {
  const vh::fat::TreeEntry file = FindEntry(image, kFile1);
  const std::size_t count = file.chain.clusters.size();
  // The second-to-last cluster becomes the chain's end while the size stays. For example, a file
  // needing 5 clusters is left with 4.
  SetFatEntry(image, file.chain.clusters[count - 2], EndOfChain(fatBits));
  return kFile1 + ": " + std::to_string(file.size) + " bytes need " + std::to_string(count) +
         " clusters but the chain holds " + std::to_string(count - 1);
}

// The value's bytes, low byte first, as FAT's on-disk fields store them.
std::vector<std::uint8_t> Le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The entry's first cluster (low half at 26, FAT32's high half at 20) beyond the last cluster.
std::string PointEntryPastVolume(const std::string& image, int fatBits) {
  const std::uint32_t past = fatBits == 16 ? 0xFFF0u : 0x0FFFFFF0u;
  const std::vector<std::uint8_t> bytes = Le32(past);
  // The padded 8.3 short name picks the entry inside /interleaved. Both halves are written for
  // either width.
  PatchDirectoryEntry(image, "/interleaved", "FILE-2  BIN", 26, {bytes[0], bytes[1]});
  PatchDirectoryEntry(image, "/interleaved", "FILE-2  BIN", 20, {bytes[2], bytes[3]});
  return kFile2 + ": the first cluster " + std::to_string(past) + " lies outside the volume";
}

std::string GrowSize(const std::string& image, int) {
  const vh::fat::TreeEntry file = FindEntry(image, kFile3);
  // Adds 100000 bytes to the recorded size (at offset 28) while the chain stays as it was. Only
  // the start of the message is fixed, because the cluster counts depend on the width.
  const std::uint32_t size = file.size + 100000;
  PatchDirectoryEntry(image, "/interleaved", "FILE-3  BIN", 28, Le32(size));
  return kFile3 + ": " + std::to_string(size) + " bytes need ";
}

std::string DifferInSecondCopy(const std::string& image, int) {
  const std::uint32_t cluster = FindEntry(image, kFile2).firstCluster;
  // Copy index 1 is the one the checker calls copy 2. Only its entry for file-2's first cluster is
  // cleared.
  SetFatEntryInCopy(image, 1, cluster, 0);
  return "FAT copy 2 differs from copy 1, first at cluster " + std::to_string(cluster);
}

std::string DeleteFile(const std::string& image, int) {
  // Removes a file the manifest recorded, so verify must report it as missing.
  DeleteFatFile(image, "/Long Names/UPPER.TXT");
  return "missing file: /Long Names/UPPER.TXT";
}

std::string ChangeAttributes(const std::string& image, int) {
  // Adds read-only to a file that had archive and hidden; the expected text lists the letters in
  // the order A, H, R.
  SetFatAttributes(image, "/attributes/hidden.txt", "+r");
  return "/attributes/hidden.txt: attributes is 'AHR', was 'AH'";
}

std::string TruncateImage(const std::string& image, int) {
  // Cuts the file in half while the boot sector still describes the full volume. Only the part of
  // the message shared by both widths is expected.
  std::filesystem::resize_file(image, std::filesystem::file_size(image) / 2);
  return "bytes of a volume of";
}

std::string ZeroBootSector(const std::string& image, int) {
  // Opened for input as well as output, so the file is not truncated and only its first 512 bytes
  // become zeros.
  std::fstream stream(image, std::ios::in | std::ios::out | std::ios::binary);
  const std::string zeros(512, '\0');
  stream.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  return "the boot sector has no boot signature";
}

struct Damage {
  std::string name;
  Inflict inflict;
};

struct DamageCase {
  int fatBits;
  Damage damage;
};

// Names a case such as FAT16CrossLink in gtest's output.
void PrintTo(const DamageCase& tested, std::ostream* out) { *out << "FAT" << tested.fatBits << tested.damage.name; }

// The made images, one of each width, shared by the tests of one process.
class FatCheckImages {
 public:
  // Each width is made once per process and cached in fat16_ or fat32_, and SharedMade may reuse a
  // copy made earlier in the same run. The recipe holds the tool's path and every word, so
  // changing any of them makes a new image.
  static const std::string& Pristine(int fatBits) {
    std::string& image = fatBits == 16 ? fat16_ : fat32_;
    if (image.empty()) {
      const std::vector<std::string> words{"--fat",     std::to_string(fatBits),
                                           "--size",    fatBits == 16 ? "16M" : "40M",
                                           "--cluster", fatBits == 16 ? "1024" : "512",
                                           "--seed",    "3",
                                           "--mix",     "interleaved,long-names,attributes,directories"};
      std::string recipe = FAT_IMAGE_TOOL " create";
      for (const std::string& word : words) recipe += " " + word;
      const std::filesystem::path folder =
          SharedMade(recipe + "; " FAT_CHECK_TOOL " record", [&](const std::filesystem::path& into) {
            const std::string made = (into / "pristine.img").string();
            std::vector<std::string> create{"create", made};
            create.insert(create.end(), words.begin(), words.end());
            const ProgramResult maker = RunFatImage(create);
            EXPECT_EQ(maker.exitStatus, 0) << maker.err;
            const ProgramResult recorded = RunFatCheck({"record", made, made + ".manifest"});
            EXPECT_EQ(recorded.exitStatus, 0) << recorded.out;
            // Only an image and manifest that were both made count; the EXPECTs above still fail
            // the test that asked.
            return maker.exitStatus == 0 && recorded.exitStatus == 0;
          });
      image = (folder / "pristine.img").string();
    }
    return image;
  }
  // The manifest sits beside the image, where the record step wrote it.
  static std::string Manifest(int fatBits) { return Pristine(fatBits) + ".manifest"; }

  // A copy of the pristine image for one test to damage.
  static std::string Copy(int fatBits, const TempFolder& scratch) {
    const std::string copy = (scratch / "damaged.img").string();
    // copy_file throws if the target exists; each test's fresh scratch folder keeps the target
    // absent.
    std::filesystem::copy_file(Pristine(fatBits), copy);
    return copy;
  }

 private:
  static inline std::string fat16_, fat32_;
};

class DamagedImage : public testing::TestWithParam<DamageCase> {
 protected:
  TempFolder scratch_;
};

TEST_P(DamagedImage, IsReportedByVerify) {
  const int fatBits = GetParam().fatBits;
  const std::string image = FatCheckImages::Copy(fatBits, scratch_);
  const std::string expected = GetParam().damage.inflict(image, fatBits);
  // Taken after the damage, so the comparison only checks that verify wrote nothing.
  const std::string before = ReadFileBytes(image);
  const ProgramResult verified = RunFatCheck({"verify", image, FatCheckImages::Manifest(fatBits)});
  // Status 1 means problems were found; status 2 is kept for checks that cannot run, as
  // CannotCheck tests.
  EXPECT_EQ(verified.exitStatus, 1) << verified.out << verified.err;
  EXPECT_NE(verified.out.find(expected), std::string::npos) << "expected: " << expected << "\n" << verified.out;
  EXPECT_TRUE(FileHoldsBytes(image, before)) << "the checker changed the image";
}

const Damage kDamages[] = {
    {"FlippedDataByte", FlipDataByte},
    {"CrossLink", CrossLink},
    {"BrokenChain", BreakChain},
    {"LoopedChain", LoopChain},
    {"ChainShorterThanSize", ShortenChain},
    {"FatCopiesDiffer", DifferInSecondCopy},
    {"EntryPastVolume", PointEntryPastVolume},
    {"SizeBeyondChain", GrowSize},
    {"DeletedFile", DeleteFile},
    {"ChangedAttributes", ChangeAttributes},
    {"TruncatedImage", TruncateImage},
    {"ZeroedBootSector", ZeroBootSector},
};

// Every damage for each width: 12 damages times 2 widths gives 24 cases.
std::vector<DamageCase> AllCases() {
  std::vector<DamageCase> cases;
  for (int fatBits : {16, 32}) {
    for (const Damage& damage : kDamages) cases.push_back({fatBits, damage});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedImage, testing::ValuesIn(AllCases()), [](const auto& tested) {
  return "Fat" + std::to_string(tested.param.fatBits) + tested.param.damage.name;
});

class UntouchedImage : public testing::TestWithParam<int> {
 protected:
  TempFolder scratch_;
};

TEST_P(UntouchedImage, PassesAndIsNotChanged) {
  const std::string& pristine = FatCheckImages::Pristine(GetParam());
  const std::string before = ReadFileBytes(pristine);
  // Both the manifest-based verify and the manifest-free consistency check must pass without
  // mentioning a leak.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"verify", pristine, FatCheckImages::Manifest(GetParam())},
        std::vector<std::string>{"consistency", pristine}}) {
    const ProgramResult result = RunFatCheck(args);
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(result.out.find("leak"), std::string::npos) << result.out;
  }
  EXPECT_TRUE(FileHoldsBytes(pristine, before));
}

// An interrupted move may leave clusters the FAT holds that no entry reaches:
// no data is lost, so the volume passes with the leak told and counted (fsck.fat's
// complaint about them too). With damage beside it the volume still fails.
TEST_P(UntouchedImage, LeakedClusterIsToldButPasses) {
  const int fatBits = GetParam();
  const std::string image = FatCheckImages::Copy(fatBits, scratch_);
  // A free cluster gets an end-of-chain mark, so it is allocated in the FAT yet reached by no
  // entry.
  const std::uint32_t leaked = LastFreeCluster(image);
  SetFatEntry(image, leaked, EndOfChain(fatBits));
  // fsck.fat must also complain, which confirms the leak is real before the checker is judged.
  ASSERT_NE(FatCheckFindings(image), "") << "fsck.fat sees the leak";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"verify", image, FatCheckImages::Manifest(fatBits)},
        std::vector<std::string>{"consistency", image}}) {
    const ProgramResult result = RunFatCheck(args);
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    const std::string cluster = std::to_string(leaked);
    // A single leaked cluster is reported as a range from itself to itself, for example "clusters
    // 4000-4000".
    EXPECT_NE(result.out.find("leak: clusters " + cluster + "-" + cluster +
                              " are allocated in the FAT but no entry reaches them"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("leaked: 1 cluster allocated in the FAT that no entry reaches"), std::string::npos);
  }
  // A cross-link added beside the leak must fail the volume, and the leak must still be counted.
  CrossLink(image, fatBits);
  const ProgramResult damaged = RunFatCheck({"verify", image, FatCheckImages::Manifest(fatBits)});
  EXPECT_EQ(damaged.exitStatus, 1) << damaged.out;
  EXPECT_NE(damaged.out.find("cross-link: "), std::string::npos) << damaged.out;
  EXPECT_NE(damaged.out.find("leaked: 1 cluster"), std::string::npos) << damaged.out;
}

TEST_P(UntouchedImage, IgnoredPathMayChange) {
  const int fatBits = GetParam();
  const std::string image = FatCheckImages::Copy(fatBits, scratch_);
  // Removes a recorded file and adds one the manifest lacks. With both paths ignored, verify must
  // pass.
  DeleteFile(image, fatBits);
  PutFatFile(image, "/stranger.txt", "hello");
  const ProgramResult verified = RunFatCheck({"verify", image, FatCheckImages::Manifest(fatBits), "--ignore",
                                              "/Long Names/UPPER.TXT", "--ignore", "/stranger.txt"});
  EXPECT_EQ(verified.exitStatus, 0) << verified.out;
}

INSTANTIATE_TEST_SUITE_P(Widths, UntouchedImage, testing::Values(16, 32),
                         [](const auto& tested) { return "Fat" + std::to_string(tested.param); });

struct UnusableCall {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const UnusableCall& call, std::ostream* out) { *out << call.name; }

class CannotCheck : public testing::TestWithParam<UnusableCall> {};

TEST_P(CannotCheck, EndsWithStatusTwo) {
  TempFolder folder;
  WriteFileBytes(folder / "garbled.manifest", "hello\n");
  WriteFileBytes(folder / "x.img", std::string(4096, '\0'));
  std::vector<std::string> args;
  // An argument starting with '@' names a file in the folder; other arguments pass as they are.
  // Only garbled.manifest and x.img are written, so @m and the "missing" names refer to files that
  // do not exist.
  for (const std::string& arg : GetParam().args)
    args.push_back(arg[0] == '@' ? (folder / arg.substr(1)).string() : arg);
  const ProgramResult result = RunFatCheck(args);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// Status 2 covers every call that cannot check at all: a missing or unknown subcommand, a bad
// --ignore, an unopenable file, or a manifest that does not parse.
INSTANTIATE_TEST_SUITE_P(
    Calls, CannotCheck,
    testing::Values(UnusableCall{"NoArguments", {}, "A subcommand is required"},
                    UnusableCall{"UnknownCommand", {"repair", "@x.img"}, "A subcommand is required"},
                    UnusableCall{"IgnoreNotAPath", {"verify", "@x.img", "@m", "--ignore", "x"}, "starts with /"},
                    UnusableCall{"MissingImage", {"consistency", "@missing.img"}, "cannot open"},
                    UnusableCall{"MissingManifest", {"verify", "@x.img", "@missing.manifest"}, "cannot open"},
                    UnusableCall{
                        "GarbledManifest", {"verify", "@x.img", "@garbled.manifest"}, "not a fat-check manifest"}),
    [](const auto& tested) { return tested.param.name; });

TEST(FatChecker, ImageThatIsNoFat16OrFat32VolumeIsAProblem) {
  TempFolder folder;
  const std::string zeros = (folder / "zeros.img").string();
  WriteFileBytes(zeros, std::string(1 << 20, '\0'));
  const std::string fat12 = (folder / "fat12.img").string();
  FatFormat format;
  format.fatBits = 12;
  format.bytes = 1 << 20;
  MakeFatImage(fat12, format);
  // Both images are opened and read, yet neither is a FAT16 or FAT32 volume. Each is a problem
  // with status 1 rather than a failed call with status 2.
  for (const auto& [image, why] : {std::pair<std::string, std::string>{zeros, "the boot sector has no boot signature"},
                                   std::pair<std::string, std::string>{fat12, "a FAT12 volume"}}) {
    const ProgramResult result = RunFatCheck({"consistency", image});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.out.find(image + " is no FAT16 or FAT32 volume: " + why), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace vhtest
