// EarlyFat on damaged FAT16 and FAT32 volumes: a volume whose chains are
// broken or shared, or whose FAT copies disagree where a file lies, is
// refused before anything is written, with one line on the screen and the
// error report in the log; copies that differ only outside every chain (what
// an interrupted run leaves) are brought in step and the run goes on; a
// NOMOVE run writes nothing at all.
#include <functional>

#include "fat_damage.h"
#include "fat_images.h"
#include "fat_volume_runs.h"
#include "temp_folder.h"

namespace vhtest::e2e {
namespace {

const std::string kFile1 = "/interleaved/file-1.bin";
const std::string kFile2 = "/interleaved/file-2.bin";
const std::string kFile3 = "/interleaved/file-3.bin";
const std::string kRefusal = "Drive C: needs a check by the system's disk checker first; nothing was changed.\n";

using Inflict = std::function<void(const FatDamage&)>;

struct DamageCase {
  const char* name;
  int fatBits;
  Inflict inflict;
  bool refused;
  std::vector<std::string> words;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

ImageRecipe RecipeFor(int fatBits) {
  return fatBits == 16 ? ImageRecipe{16, "16M", "2048", "interleaved,directories,pagefile"}
                       : ImageRecipe{32, "34M", "512", "interleaved,directories,pagefile"};
}

void CrossLinkThroughTheFat(const FatDamage& d) { d.SetEntry(d.Chain(kFile2).back(), d.Chain(kFile1)[0]); }
void CrossLinkThroughAnEntry(const FatDamage& d) {
  d.PointEntryAt("/interleaved", "FILE-3  BIN", d.Chain(kFile1)[1]);
}
void ChainIntoAFreeEntry(const FatDamage& d) { d.SetEntry(d.Chain(kFile3)[1], 0); }
void LoopedChain(const FatDamage& d) { d.SetEntry(d.Chain(kFile1).back(), d.Chain(kFile1)[0]); }
void ChainIntoAReservedValue(const FatDamage& d) {
  d.SetEntry(d.Chain(kFile2)[0], d.ref().fatBits == 16 ? 0xFFF0u : 0x0FFFFFF0u);
}
void ChainPastTheVolume(const FatDamage& d) { d.SetEntry(d.Chain(kFile3)[0], d.ref().clusterCount + 12); }
void EntryPastTheVolume(const FatDamage& d) {
  d.PointEntryAt("/interleaved", "FILE-2  BIN", d.ref().clusterCount + 2);
}
void SizeBeyondTheChain(const FatDamage& d) {
  const auto bytes = static_cast<std::uint32_t>(d.Chain(kFile3).size() * d.ref().bytesPerCluster() + 1);
  d.PatchEntry("/interleaved", "FILE-3  BIN", 28, Le32(bytes));
}
void FolderLeadingToItsParent(const FatDamage& d) {
  d.PointEntryAt("/folders", "ALPHA      ", d.Chain("/folders")[0]);
}
void CopiesDifferInAChain(const FatDamage& d) { d.SetEntryInCopy(1, d.Chain(kFile2)[0], 0); }
// The scar of a run stopped between the two copies' writes of a chain freed.
void CopiesDifferOutsideEveryChain(const FatDamage& d) {
  const std::uint32_t free = d.LastFreeCluster();
  d.SetEntryInCopy(1, free - 1, free);
  d.SetEntryInCopy(1, free, d.EndOfChain());
}

class DamagedVolume : public FatVolumeRun, public ::testing::WithParamInterface<DamageCase> {
 protected:
  // The image now against the one kept, but for the marker's deletion: its
  // directory slots may have changed only to the deleted mark.
  void ExpectUnchangedButTheMarker() {
    const std::string before = ReadFileBytes(image() + ".before");
    const std::string after = ReadFileBytes(image());
    ASSERT_EQ(before.size(), after.size());
    int changedSlots = 0;
    for (std::size_t at = 0; at < before.size(); at += 32) {
      if (before.compare(at, 32, after, at, 32) == 0) continue;
      const bool markerSlot = static_cast<unsigned char>(after[at]) == 0xE5 &&
                              before.compare(at + 1, 31, after, at + 1, 31) == 0 &&
                              (before.compare(at, 11, "ZUDOZEZEDAT") == 0 || before[at + 11] == 0x0F);
      EXPECT_TRUE(markerSlot) << "bytes changed at " << at;
      ++changedSlots;
    }
    EXPECT_GE(changedSlots, 1) << "the marker is still there";
  }
};

TEST_P(DamagedVolume, IsRefusedBeforeAnyWriteOrLeftSound) {
  MakeImage(RecipeFor(GetParam().fatBits));
  if (!GetParam().refused) RecordManifest();
  GetParam().inflict(FatDamage(image(), GetParam().fatBits));
  std::vector<std::string> words = GetParam().words;
  words.push_back("LOG=");
  Schedule(words);
  KeepImage();

  const Boots boots = Boot({"--keys", "y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  const std::string& screen = boots.screens[0];
  const std::string log = LogText(FolderFile("rodezoC.log"));
  if (GetParam().refused) {
    EXPECT_TRUE(screen.ends_with(kRefusal)) << screen;
    EXPECT_NE(log.find("Error #EF at line "), std::string::npos) << log;
    EXPECT_EQ(boots.volumeWrites, 0);
    ExpectUnchangedButTheMarker();
  } else {
    EXPECT_TRUE(screen.ends_with(Text(64))) << screen;
    EXPECT_EQ(log.find("Error #"), std::string::npos) << log;
    ExpectVerified();
  }
}

const std::vector<std::string> kFullRun = {"FILES=FULL", "DIRS=ZERO"};
const std::vector<std::string> kPagingRun = {"PAGE=PLACE", "DIRS=MFTZ"};

std::vector<DamageCase> Cases() {
  const struct {
    const char* name;
    Inflict inflict;
  } refused[] = {
      {"CrossLinkThroughTheFat", CrossLinkThroughTheFat},
      {"CrossLinkThroughAnEntry", CrossLinkThroughAnEntry},
      {"ChainIntoAFreeEntry", ChainIntoAFreeEntry},
      {"LoopedChain", LoopedChain},
      {"ChainIntoAReservedValue", ChainIntoAReservedValue},
      {"ChainPastTheVolume", ChainPastTheVolume},
      {"EntryPastTheVolume", EntryPastTheVolume},
      {"SizeBeyondTheChain", SizeBeyondTheChain},
      {"FolderLeadingToItsParent", FolderLeadingToItsParent},
      {"CopiesDifferInAChain", CopiesDifferInAChain},
  };
  std::vector<DamageCase> cases;
  for (const auto& damage : refused) {
    // The check comes before any option's first write: each width runs another option set.
    cases.push_back({damage.name, 16, damage.inflict, true, kFullRun});
    cases.push_back({damage.name, 32, damage.inflict, true, kPagingRun});
  }
  cases.push_back({"CopiesDifferOutsideEveryChain", 16, CopiesDifferOutsideEveryChain, false, kFullRun});
  cases.push_back({"CopiesDifferOutsideEveryChain", 32, CopiesDifferOutsideEveryChain, false, kFullRun});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedVolume, ::testing::ValuesIn(Cases()), [](const auto& c) {
  return std::string(c.param.name) + "Fat" + std::to_string(c.param.fatBits);
});

// NOMOVE is the operator's dry run: with every stage asked for, a paging
// file to place or zero, and FAT copies an interrupted run left apart, the
// run changes nothing on the volume but the marker's deletion.
class DryRun : public DamagedVolume {};

TEST_P(DryRun, ChangesNothingButTheMarker) {
  MakeImage(RecipeFor(GetParam().fatBits));
  DeleteFatFile(image(), "interleaved/file-2.bin");  // free space in more than one run
  CopiesDifferOutsideEveryChain(FatDamage(image(), GetParam().fatBits));
  Schedule(GetParam().words);
  KeepImage();

  const Boots boots = Boot({"--keys", "y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  EXPECT_TRUE(boots.screens[0].ends_with(Text(64))) << boots.screens[0];
  ExpectUnchangedButTheMarker();
}

INSTANTIATE_TEST_SUITE_P(
    Options, DryRun,
    ::testing::Values(DamageCase{"PlaceFat16", 16, nullptr, false, {"NOMOVE", "FILES=FULL", "PAGE=PLACE", "DIRS=MFTZ"}},
                      DamageCase{"ZeroFat32", 32, nullptr, false, {"NOMOVE", "FILES=FULL", "PAGE=ZERO", "DIRS=ZERO"}},
                      DamageCase{"MinimizeFat32", 32, nullptr, false, {"NOMOVE", "PAGE=MIN", "DIRS=FREE"}}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace vhtest::e2e
