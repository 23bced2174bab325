// The MFT and metadata stages stopped at every volume write in turn, once
// with a write that fails and once with a power cut before it. Afterwards
// ntfs-check accepts the volume with every stream as recorded (leaked
// clusters are allowed), libntfs-3g mounts it and `ntfsfix -n` finds
// nothing to mend.
//
// A failed write leaves no exception: when the mirror's copy of record 0
// cannot follow a move of the MFT, record 0 goes back to it. A power cut has
// one: an extent of the MFT moves with the write of record 0 and its copy in
// the mirror follows in the next write, and no order of two writes at two
// places makes them change at once. A cut between them leaves record 0
// mapping the extent's new place and the copy its old one, both allocated
// and holding the same bytes. Windows mounts such a volume and chkdsk
// refreshes the mirror; libntfs-3g refuses it. Then the only difference
// ntfs-check finds is that copy, and either copy written over the other
// gives a volume that passes every check with every stream intact. Such a
// stop may come once per extent moved, at no other write.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "crash_walk.h"
#include "machine/volume_write_faults.h"
#include "stage_fixture.h"
#include "temp_folder.h"

namespace vhtest::ntfsstages {
namespace {

// What ntfs-check says: the mirror's copy of record 0 differs, and nothing but leaks besides.
bool OnlyTheMirrorStale(const std::string& checkOutput) {
  std::istringstream lines(checkOutput);
  bool stale = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "$MFTMirr record 0 differs from MFT record 0") {
      stale = true;
    } else if (line.rfind("leak", 0) != 0) {
      return false;
    }
  }
  return stale;
}

// The extents the MFT stage says it moved; 0 for other stages.
std::uint64_t ExtentsMoved(const std::string& out) {
  static const std::regex kLine("\rMoved ([0-9]+) individual file extents");
  std::smatch moved;
  return std::regex_search(out, moved, kLine) ? std::stoull(moved[1]) : 0;
}

class StageCrashWalk : public StageTest {
 protected:
  StageCrashWalk() : StageTest(8 << 20) {}

  // Record 0 and its mirror copy differ and nothing else is amiss: each copy
  // written over the other gives a sound volume with every stream intact.
  ::testing::AssertionResult EitherCopyOfRecordZeroServes() const {
    const vhtest::ProgramResult verified = vhtest::RunProgram(NTFS_CHECK, {"verify", image(), manifest()});
    if (!OnlyTheMirrorStale(verified.out)) return ::testing::AssertionFailure() << "ntfs-check: " << verified.out;
    const std::string stopped = vhtest::ReadFileBytes(image());
    RecordZeroFromMirror();
    const ::testing::AssertionResult withOldCopy = Consistent();
    if (!withOldCopy) return ::testing::AssertionFailure() << "record 0 from the mirror: " << withOldCopy.message();
    vhtest::WriteFileBytes(image(), stopped);
    const vhtest::ProgramResult mended = vhtest::RunProgram(NTFSFIX, {image()});
    if (mended.exitStatus != 0) return ::testing::AssertionFailure() << "ntfsfix: " << mended.out << mended.err;
    const ::testing::AssertionResult withNewCopy = Consistent();
    if (!withNewCopy) return ::testing::AssertionFailure() << "the mirror from record 0: " << withNewCopy.message();
    return ::testing::AssertionSuccess();
  }

  void Walk(const std::vector<std::string>& args) {
    const vhtest::ProgramResult whole = Probe(args);
    ASSERT_EQ(whole.exitStatus, 0) << whole.out;
    const std::uint64_t writes = vh::ReadVolumeWriteCount(machine().dir());
    ASSERT_GE(writes, 4u) << whole.out;
    ASSERT_TRUE(Consistent());
    std::uint64_t staleMirrorStops = 0;
    const auto sound = [&](vh::FaultKind kind) {
      if (kind == vh::FaultKind::Crash && !MirrorMatches()) {
        ++staleMirrorStops;
        return EitherCopyOfRecordZeroServes();
      }
      return Consistent();
    };
    // A failed write is reported; the stage may go on with the next extent or file.
    vhtest::WalkEveryStop(writes, {.restore = [this] { Restore(); },
                                   .run = [&](std::map<std::string, std::string> env) { return Probe(args, env); },
                                   .sound = sound,
                                   .goesOnPastAFailedWrite = true});
    EXPECT_LE(staleMirrorStops, ExtentsMoved(whole.out)) << whole.out;
  }
};

// The big directory's records make the MFT grow in many extents, each moved in turn.
TEST_F(StageCrashWalk, TheMftStage) {
  MakeImage({"--cluster", "1024", "--mix", "mft-fragmented,bigdir"});
  Record();
  Walk({"mft"});
}

TEST_F(StageCrashWalk, TheMetadataStage) {
  MakeEmptyImage(1024);
  Record();
  Walk({"metadata", "6000"});
}

}  // namespace
}  // namespace vhtest::ntfsstages
