// The paging-file stages of EarlyFat on volumes whose pagefile.sys the
// registry lists: placed at the start of its target area at the volume's
// end, refused when the area does not fit, moved whole into the largest free
// run, or only looked at with NOMOVE. Every other file stays as it was.
#include "fat_reference.h"
#include "fat_volume_runs.h"

namespace vhtest::e2e {
namespace {

constexpr ImageRecipe kPagingVolume{16, "40M", "2048", "interleaved,pagefile"};
constexpr std::uint32_t kClusterBytes = 2048;
constexpr std::uint32_t kPagingFileMiB = 1;  // what fat-image lists for a volume of 40 MiB

enum class Outcome { kPlacedAtTheEnd, kNotPlaced, kInTheLargestRun, kUnchanged };

struct PagingCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<ULONG> titles;  // after the gathering's
  ULONG closing;              // a catalogue text that closes the stage
  std::string closingCount;   // the count it shows, or empty for a text without one
  Outcome outcome;
};

struct CaseName {
  std::string operator()(const ::testing::TestParamInfo<PagingCase>& c) const { return c.param.name; }
};

std::string Padded(const std::string& line) { return line + std::string(75 - line.size(), ' ') + "\n\n"; }

// The largest free run's first cluster; of runs as long, the last.
std::uint32_t LargestFreeRun(const std::map<std::string, std::vector<Piece>>& pieces, std::uint32_t clusters) {
  std::vector<bool> used(clusters + 2, false);
  for (const auto& [path, list] : pieces) {
    for (const Piece& p : list) {
      for (std::uint32_t c = p.first; c < p.first + p.count; ++c) used[c] = true;
    }
  }
  std::uint32_t best = 0, bestLength = 0;
  for (std::uint32_t c = 3; c < clusters + 2;) {  // a run never starts at LCN 0
    if (used[c]) {
      ++c;
      continue;
    }
    std::uint32_t end = c;
    while (end < clusters + 2 && !used[end]) ++end;
    if (end - c >= bestLength) best = c, bestLength = end - c;
    c = end;
  }
  return best;
}

class PagingFileStages : public FatVolumeRun, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PagingFileStages, PutThePagingFileWhereItsOptionSays) {
  const PagingCase& c = GetParam();
  MakeImage(kPagingVolume);
  RecordManifest();
  const std::uint32_t clusters = ReadFatReference(image(), 16).clusterCount;
  const auto before = ReadPieces(image());
  ASSERT_GT(before.at("/pagefile.sys").size(), 1u);

  std::vector<std::string> words = c.words;
  words.push_back("VERBOSE");
  const Boots boots = ScheduledRun(words);

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  const std::string& screen = boots.screens[0];
  std::vector<std::string> titles{"*** STAGE 1 *** Gathering Volume Data"};
  LONG stage = 1;
  for (ULONG id : c.titles) {
    const std::string title = Format(id, ++stage);
    titles.push_back(title.substr(0, title.size() - 1));
  }
  EXPECT_EQ(StageTitles(screen), titles) << screen;
  const std::string closing = c.closingCount.empty() ? Text(c.closing) : Format(c.closing, std::stoll(c.closingCount));
  EXPECT_NE(screen.find(c.closing == 67 ? closing : Padded(closing)), std::string::npos) << screen;
  EXPECT_TRUE(screen.ends_with(Text(64))) << screen;

  const auto after = ReadPieces(image());
  const std::vector<Piece>& pagingFile = after.at("/pagefile.sys");
  switch (c.outcome) {
    case Outcome::kPlacedAtTheEnd: {
      const std::uint32_t zone = (kPagingFileMiB + 1) * (1u << 20) / kClusterBytes;
      ASSERT_EQ(pagingFile.size(), 1u);
      EXPECT_EQ(pagingFile[0].first, clusters - zone + 2);
      break;
    }
    case Outcome::kNotPlaced:
      EXPECT_LT(pagingFile.back().first + pagingFile.back().count, clusters + 2);
      break;
    case Outcome::kInTheLargestRun:
      ASSERT_EQ(pagingFile.size(), 1u);
      EXPECT_EQ(pagingFile[0].first, LargestFreeRun(before, clusters));
      break;
    case Outcome::kUnchanged:
      EXPECT_TRUE(SamePlaces(before, after)) << "something moved";
      break;
  }
  // Placement shrinks the paging file to about 1 MiB of its own text first.
  const bool placing = c.words[0] == "PAGE=PLACE";
  ExpectVerified(placing ? "/pagefile.sys" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, PagingFileStages,
    ::testing::Values(PagingCase{"PlacedAtTheVolumesEnd", {"PAGE=PLACE"}, {32}, 68, "", Outcome::kPlacedAtTheEnd},
                      PagingCase{
                          "ZoneLargerThanTheVolume", {"PAGE=PLACE", "PFZONE=60000"}, {32}, 67, "", Outcome::kNotPlaced},
                      PagingCase{"MinimizedIntoTheLargestRun",
                                 {"PAGE=MIN", "DIRS=NONE", "FILES=NONE"},
                                 {30},
                                 115,
                                 "1",
                                 Outcome::kInTheLargestRun},
                      PagingCase{"MinimizationWithNomoveMovesNothing",
                                 {"PAGE=MIN", "DIRS=NONE", "FILES=NONE", "NOMOVE"},
                                 {30},
                                 115,
                                 "0",
                                 Outcome::kUnchanged}),
    CaseName());

}  // namespace
}  // namespace vhtest::e2e
