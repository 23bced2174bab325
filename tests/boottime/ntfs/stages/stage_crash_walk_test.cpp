// The MFT and metadata stages stopped at every volume write in turn, once
// with a write that fails and once with a power cut before it. Afterwards
// ntfs-check accepts the volume with every stream as recorded (leaked
// clusters are allowed), libntfs-3g mounts it and `ntfsfix -n` finds
// nothing to mend.
//
// One state is the exception: an extent of the MFT moves with the write of
// record 0, and the mirror's copy of record 0 follows in a later write. A
// stop between them leaves record 0 mapping the moved extent (its clusters
// already copied) and the mirror's copy mapping the old place. Windows
// mounts such a volume and chkdsk refreshes the mirror; libntfs-3g refuses
// it. Then the only difference ntfs-check finds is that copy, and the
// mirror refreshed from record 0 (what `ntfsfix` does) gives a volume that
// passes every check with every stream intact.
#include <sstream>
#include <string>
#include <vector>

#include "crash_walk.h"
#include "machine/volume_write_faults.h"
#include "stage_fixture.h"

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

class StageCrashWalk : public StageTest {
 protected:
  StageCrashWalk() : StageTest(8 << 20) {}

  ::testing::AssertionResult ConsistentOnceTheMirrorFollows() const {
    const ::testing::AssertionResult consistent = Consistent();
    if (consistent || MirrorMatches()) return consistent;
    const vhtest::ProgramResult verified = vhtest::RunProgram(NTFS_CHECK, {"verify", image(), manifest()});
    if (!OnlyTheMirrorStale(verified.out)) return ::testing::AssertionFailure() << "ntfs-check: " << verified.out;
    const vhtest::ProgramResult mended = vhtest::RunProgram(NTFSFIX, {image()});
    if (mended.exitStatus != 0) return ::testing::AssertionFailure() << "ntfsfix: " << mended.out << mended.err;
    return Consistent();
  }

  void Walk(const std::vector<std::string>& args) {
    const vhtest::ProgramResult whole = Probe(args);
    ASSERT_EQ(whole.exitStatus, 0) << whole.out;
    const std::uint64_t writes = vh::ReadVolumeWriteCount(machine().dir());
    ASSERT_GE(writes, 4u) << whole.out;
    ASSERT_TRUE(Consistent());
    vhtest::WalkEveryStop(writes, [&](vh::FaultKind kind, std::uint64_t n) {
      Restore();
      const vhtest::ProgramResult stopped =
          Probe(args, {{"VH_FAULT_AT_WRITE", std::to_string(n)}, {"VH_FAULT", vh::FaultKindName(kind)}});
      const char* name = vh::FaultKindName(kind);
      // A failed write is reported; the stage may go on with the next extent or file.
      if (kind == vh::FaultKind::Crash) {
        ASSERT_EQ(stopped.exitStatus, vh::kExitPowerCut) << name << " at write " << n << ":\n" << stopped.out;
      } else {
        ASSERT_LE(stopped.exitStatus, 1) << name << " at write " << n << ":\n" << stopped.out;
        EXPECT_NE(stopped.out.find("Error #EF"), std::string::npos) << stopped.out;
      }
      ASSERT_TRUE(ConsistentOnceTheMirrorFollows()) << name << " at write " << n << " of " << writes << ":\n"
                                                    << stopped.out;
    });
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
