// Whole EarlyFat runs on volumes made by fat-image: the image made on the
// test's machine (its paging file listed in the registry), recorded by
// fat-check before the boot and verified after it, and what fat-report and
// fat-check extents read on it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "earlyfat_boot.h"

namespace vhtest::e2e {

// A fat-image recipe.
struct ImageRecipe {
  int fatBits;
  const char* size;
  const char* cluster;
  const char* mixes;
};

// What fat-report reads on a volume.
struct FragmentationReport {
  long long files = 0;
  long long fragmentedFiles = 0;
  long long directories = 0;
  long long fragmentedDirectories = 0;
  long long freeClusters = 0;
  long long freeRuns = 0;
  long long largestFreeRun = 0;
  std::vector<std::string> fragmented;  // "file /x: 3 pieces"
  std::string text;
};
FragmentationReport ReadFragmentation(const std::string& image);

// The pieces of every file and directory with clusters, FIRST:COUNT with
// cluster numbers from 2, by path as fat-check extents prints them.
struct Piece {
  std::uint32_t first;
  std::uint32_t count;
};
std::map<std::string, std::vector<Piece>> ReadPieces(const std::string& image);
// Every path with the same pieces in both.
bool SamePlaces(const std::map<std::string, std::vector<Piece>>& a, const std::map<std::string, std::vector<Piece>>& b);

// The directories fat-check recorded in a manifest.
std::set<std::string> RecordedDirectories(const std::string& manifest);

// The screen's stage titles in order, without their line ends.
std::vector<std::string> StageTitles(const std::string& screen);
// The count each closing line of that catalogue text shows, in order; a line
// counts only when it is padded to 75 columns and followed by two line ends.
std::vector<long long> ClosingCounts(const std::string& screen, ULONG id);
// The log file's text as UTF-8 with CR LF turned into LF.
std::string LogText(const std::string& utf16le);

class FatVolumeRun : public EarlyFatBoot {
 protected:
  // The image made afresh by fat-image; a paging file it makes is listed
  // in the machine's registry for drive C:.
  void MakeImage(const ImageRecipe& recipe);
  // A few files deleted through mtools, so that the free space lies in
  // several runs (fat-image leaves it in one).
  void ScatterFreeSpace();
  // fat-check record, now.
  void RecordManifest();
  // fat-check verify: every file as recorded, the volume consistent.
  void ExpectVerified(const std::string& ignored = "");
  // The same after a run stopped at a volume write: every file as recorded,
  // and nothing wrong but clusters that nothing references and a mirror FAT
  // that lags behind the primary one (which fsck.fat takes as it is) unless
  // the copies must agree.
  void ExpectVerifiedAfterAStop(bool mirrorMayLag = true);
  // machine schedule with the words, then a boot that answers y.
  Boots ScheduledRun(const std::vector<std::string>& words, const std::vector<std::string>& bootArgs = {});

  std::string manifest() const { return image() + ".manifest"; }
};

}  // namespace vhtest::e2e
