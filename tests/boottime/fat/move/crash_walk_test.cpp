// A file move and directory tree moves stopped at every single volume write
// in turn, once with a write that fails and once with a power cut before it.
// Afterwards every file reads back as recorded through mtools and fsck.fat
// accepts the volume apart from leaked clusters. The one state no order of
// writes avoids is the moment between the two FAT copies' writes: then the
// copies may differ, but only where no entry reaches, so that the volume is
// whole through either copy alone.
#include "crash_walk.h"

#include <sstream>

#include "fat_move_fixture.h"
#include "machine/volume_write_faults.h"
#include "temp_folder.h"

namespace vhtest::fatmove {
namespace {

struct Walk {
  const char* name;
  VolumeShape shape;
  const char* path;
  bool below;
};

// The last four levels of the deep mix's tree.
constexpr const char* kFourLevelsDeep =
    "/deep/level-01/level-02/level-03/level-04/level-05/level-06/level-07/level-08/level-09/level-10/level-11/"
    "level-12/level-13/level-14/level-15/level-16/level-17";

const Walk kWalks[] = {
    {"FragmentedFileFat16", {16, "8", 512, "interleaved"}, "/interleaved/file-1.bin", false},
    {"TreeInFragmentedFat32Root", {32, "40", 512, "directories"}, "/folders", false},
    {"TreeBelowAnotherDirectoryFat16", {16, "8", 512, "deep"}, kFourLevelsDeep, false},
    {"TreesBelowADirectoryThatStaysFat16", {16, "8", 512, "directories"}, "/folders", true},
};

bool OnlyCopiesDiffer(const std::string& findings) {
  std::istringstream lines(findings);
  for (std::string line; std::getline(lines, line);) {
    const bool allowed = line.rfind("FAT copy 2 differs", 0) == 0 || line.rfind("fsck.fat: FATs differ", 0) == 0 ||
                         line.rfind("leak", 0) == 0;
    if (!allowed) return false;
  }
  return true;
}

class CrashWalk : public FatMoveTest, public ::testing::WithParamInterface<Walk> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeVolume(GetParam().shape));
    ASSERT_NO_FATAL_FAILURE(Record());
  }

  ProgramResult Move(std::map<std::string, std::string> env = {}) const {
    std::vector<std::string> args{GetParam().path};
    if (GetParam().below) args.push_back("--below");
    return Probe(args, std::move(env));
  }

  // The image with one FAT copy written over the other.
  std::string ThroughCopy(const std::string& bytes, int copy) const {
    const FatReference ref = Reference();
    const std::size_t fat = std::size_t{ref.sectorsPerFat} * ref.bytesPerSector;
    const std::size_t first = std::size_t{ref.reservedSectors} * ref.bytesPerSector;
    std::string through = bytes;
    through.replace(first + (1 - copy) * fat, fat, bytes, first + copy * fat, fat);
    const std::string path = (machineDir().parent_path() / ("through-copy-" + std::to_string(copy + 1))).string();
    WriteFileBytes(path, through);
    return path;
  }

  // Every file as recorded and fsck.fat satisfied, leaks allowed; FAT copies
  // that differ must each, alone, give such a volume.
  ::testing::AssertionResult Sound() const {
    ProgramResult verified = Verify(image());
    if (verified.exitStatus == 0) return ::testing::AssertionSuccess();
    if (!OnlyCopiesDiffer(verified.out)) return ::testing::AssertionFailure() << verified.out;
    const std::string bytes = ReadFileBytes(image());
    for (int copy = 0; copy < 2; ++copy) {
      ProgramResult through = Verify(ThroughCopy(bytes, copy));
      if (through.exitStatus != 0) {
        return ::testing::AssertionFailure() << "through FAT copy " << copy + 1 << " alone: " << through.out;
      }
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_P(CrashWalk, EveryWriteInterruptedLeavesASoundVolume) {
  ProgramResult whole = Move();
  ASSERT_EQ(whole.exitStatus, 0) << whole.out;
  const std::uint64_t writes = vh::ReadVolumeWriteCount(machineDir());
  ASSERT_GE(writes, 5u) << "two FAT copies linked, the data or the directory, the entry, two FAT copies freed";
  ASSERT_TRUE(Intact());

  WalkEveryStop(writes, {.restore = [this] { Restore(); },
                         .run = [this](std::map<std::string, std::string> env) { return Move(std::move(env)); },
                         .sound = [this](vh::FaultKind) { return Sound(); }});
}

INSTANTIATE_TEST_SUITE_P(Moves, CrashWalk, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<Walk>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vhtest::fatmove
