/*
 * Builds and checks FAT volumes for the move tests by running outside tools. The image tool
 * creates the volume, the check tool records, verifies and lists cluster extents, and the move
 * probe runs against the temporary machine. MakeVolume comes first. Record must precede Restore,
 * Verify and Intact, since they use the manifest and the pristine copy it saves. LastFreeRun reads
 * the FAT directly, and the free functions write cluster lists in the probe's and the check tool's
 * notations.
 */
#include "fat_move_fixture.h"

#include <cstdio>
#include <sstream>

#include "fat_images.h"
#include "sparse_copy.h"
#include "temp_folder.h"

namespace vhtest::fatmove {
namespace {

// Content whose every 28-byte line names the file's seed and the line's
// offset: a cluster read from the wrong place cannot pass for the right one.
std::string PlacedContent(std::size_t bytes, unsigned seed) {
  // Each line is 28 bytes: "seed " (5) + seed (5) + " offset " (8) + nine hex digits (9) + newline
  // (1). seed % 100000 keeps the seed within its five-digit field.
  std::string text;
  char line[40];
  while (text.size() < bytes) {
    std::snprintf(line, sizeof line, "seed %5u offset %09zx\n", seed % 100000, text.size());
    text += line;
  }
  // The last line is cut to give exactly the requested size.
  text.resize(bytes);
  return text;
}

}  // namespace

void FatMoveTest::MakeVolume(const VolumeShape& shape) {
  // The shape's size is in MiB; shifting by 20 turns "8" into 8388608 bytes.
  std::uint64_t bytes = std::stoull(shape.size) << 20;
  machine_ = std::make_unique<TempMachine>(vh::MachineConfig{}, std::vector<TempMachine::Image>{{'C', bytes}});
  image_ = machine_->image('C');
  // The machine's image file is removed before the image tool's create writes to that path.
  std::filesystem::remove(image_);
  fatBits_ = shape.fatBits;
  clusterBytes_ = shape.clusterBytes;
  ProgramResult made =
      RunProgram(FAT_IMAGE_TOOL,
                 {"create", image_, "--fat", std::to_string(shape.fatBits), "--size", std::string(shape.size) + "M",
                  "--cluster", std::to_string(shape.clusterBytes), "--seed", "7", "--mix", shape.mix});
  ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
}

void FatMoveTest::PutFile(const std::string& name, std::int64_t clusters, unsigned seed) {
  // The file is 17 bytes short of whole clusters, so it still needs exactly that many: 3 clusters
  // of 512 bytes give 1519 bytes. clusters must be at least 1.
  PutFatFile(image_, name, PlacedContent(static_cast<std::size_t>(clusters * clusterBytes_ - 17), seed));
}

void FatMoveTest::Record() {
  manifest_ = (machine_->dir().parent_path() / "manifest").string();
  ProgramResult recorded = RunProgram(FAT_CHECK_TOOL, {"record", image_, manifest_});
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.out << recorded.err;
  // A volume that already leaks before any move is refused here, so that any leak found later
  // comes from the move.
  ASSERT_EQ(recorded.out.find("leaked"), std::string::npos) << recorded.out;
  pristine_ = (machine_->dir().parent_path() / "pristine.img").string();
  // The pristine copy is what Restore copies back before each interrupted run.
  CopySparse(image_, pristine_);
}

void FatMoveTest::Restore() const { CopySparse(pristine_, image_); }

ProgramResult FatMoveTest::Probe(const std::vector<std::string>& args, std::map<std::string, std::string> env) const {
  // Every probe run gets the machine's folder and a virtual clock, and these two keys override
  // whatever the caller passed.
  env["VH_MACHINE"] = machine_->dir().string();
  env["VH_CLOCK"] = "virtual";
  return RunProgram(FAT_MOVE_PROBE, args, env);
}

void FatMoveTest::ExpectRefused(const std::vector<std::string>& args) const {
  // The image bytes are read before the probe runs so that every byte can be compared afterward.
  const std::string before = ReadFileBytes(image_);
  ProgramResult refused = Probe(args);
  EXPECT_EQ(refused.exitStatus, 1) << refused.out;
  EXPECT_NE(refused.out.find("Error #EF"), std::string::npos) << refused.out;
  EXPECT_TRUE(FileHoldsBytes(image_, before)) << "the image changed";
}

ProgramResult FatMoveTest::Verify(const std::string& image) const {
  return RunProgram(FAT_CHECK_TOOL, {"verify", image, manifest_});
}

::testing::AssertionResult FatMoveTest::Intact(bool leaksAllowed) const {
  ProgramResult verified = Verify(image_);
  if (verified.exitStatus != 0) return ::testing::AssertionFailure() << "fat-check verify: " << verified.out;
  // A verify that exits with 0 can still report leaked clusters, so its output is searched for
  // them.
  if (!leaksAllowed && verified.out.find("leaked") != std::string::npos) {
    return ::testing::AssertionFailure() << "fat-check verify: " << verified.out;
  }
  return ::testing::AssertionSuccess();
}

std::string FatMoveTest::Extents(const std::string& path) const { return ExtentsIn(AllExtents(), path); }

std::map<std::string, std::string> FatMoveTest::AllExtents() const {
  ProgramResult listed = RunProgram(FAT_CHECK_TOOL, {"extents", image_});
  std::map<std::string, std::string> all;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    // Lines without a tab are skipped; a path seen twice keeps its last value.
    if (tab != std::string::npos) all[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return all;
}

std::int64_t FatMoveTest::LastFreeRun(std::int64_t n, std::int64_t below) const {
  const FatReference ref = Reference();
  std::int64_t run = 0;
  // The scan counts free clusters downward from below - 1, or from the last cluster, and an in-use
  // cluster resets the count. The first time the count reaches n, it returns that run's lowest
  // LCN, which makes it the highest such run. For example, with n = 2 and clusters 9 and 8 free, 8
  // is returned.
  for (std::int64_t lcn = std::min<std::int64_t>(below, ref.clusterCount) - 1; lcn >= 0; --lcn) {
    run = ref.inUse[static_cast<std::size_t>(lcn)] ? 0 : run + 1;
    if (run == n) return lcn;
  }
  return -1;
}

std::string Records(const std::vector<std::pair<std::int64_t, std::int64_t>>& records) {
  std::string words;
  for (const auto& [lcn, count] : records) {
    // Records are joined by commas, with none before the first: {{100,4},{200,2}} gives
    // "100:4,200:2".
    words += (words.empty() ? "" : ",") + std::to_string(lcn) + ":" + std::to_string(count);
  }
  return words;
}

std::string ExtentsOf(const std::vector<std::pair<std::int64_t, std::int64_t>>& records) {
  std::string text;
  for (const auto& [lcn, count] : records) {
    // The check tool numbers clusters from 2, so LCN 100 shows as 102; records are joined by
    // spaces.
    text += (text.empty() ? "" : " ") + std::to_string(lcn + 2) + ":" + std::to_string(count);
  }
  return text;
}

std::string ExtentsIn(const std::map<std::string, std::string>& all, const std::string& path) {
  const auto found = all.find(path);
  return found == all.end() ? "(no clusters: " + path + ")" : found->second;
}

}  // namespace vhtest::fatmove
