/*
 * Builds the C: image for a stage test, keeps a snapshot of it, runs the stage probe on it and
 * checks the result. A test first makes an image with MakeImage or MakeEmptyImage, then calls
 * Record. Record has ntfs-check write a manifest and keeps the image's bytes. Restore, Unchanged
 * and Consistent all work against that manifest and snapshot, so Record must follow image creation
 * and precede the probe. The record-0 helpers read the boot sector directly, so they still answer
 * when libntfs-3g refuses to mount.
 */
#include "stage_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ntfs_truth.h"
#include "ntfs_volume_fixture.h"
#include "temp_folder.h"

namespace vhtest::ntfsstages {

StageTest::StageTest(std::uint64_t imageBytes) : machine_{vh::MachineConfig{}, {{'C', imageBytes}}} {
  image_ = machine_.image('C');
  // The manifest lies in the machine directory's parent, beside the machine folder rather than
  // inside it.
  manifest_ = (machine_.dir().parent_path() / "manifest").string();
}

void StageTest::MakeImage(const std::vector<std::string>& words) {
  // The size the machine gave the file is reused in whole MiB: 24 << 20 bytes becomes "--size
  // 24M". The file is then removed before the image maker runs.
  const auto bytes = std::filesystem::file_size(image_);
  std::filesystem::remove(image_);
  std::vector<std::string> args{"create", image_, "--size", std::to_string(bytes >> 20) + "M"};
  args.insert(args.end(), words.begin(), words.end());
  vhtest::ProgramResult made = vhtest::RunProgram(NTFS_IMAGE, args);
  ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
}

void StageTest::MakeEmptyImage(int clusterBytes) {
  // Formats the file the machine already made, so the image keeps the size given to the
  // constructor.
  vhtest::ProgramResult made =
      vhtest::RunProgram(MKNTFS, {"-F", "-q", "-Q", "-c", std::to_string(clusterBytes), image_});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
}

void StageTest::Record() {
  vhtest::ProgramResult recorded = vhtest::RunProgram(NTFS_CHECK, {"record", image_, manifest_});
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.out << recorded.err;
  // The snapshot is taken after the manifest is written, so both describe the same bytes; Restore
  // writes this whole string back.
  pristine_ = vhtest::ReadFileBytes(image_);
}

void StageTest::Restore() const { vhtest::WriteFileBytes(image_, pristine_); }

bool StageTest::Unchanged() const { return vhtest::FileHoldsBytes(image_, pristine_); }

vhtest::ProgramResult StageTest::Probe(const std::vector<std::string>& args,
                                       std::map<std::string, std::string> env) const {
  // These are assigned after the caller's map is copied in, so they override any caller entries
  // with the same keys.
  env["VH_MACHINE"] = machine_.dir().string();
  env["VH_CLOCK"] = "virtual";
  return vhtest::RunProgram(STAGE_PROBE, args, env);
}

::testing::AssertionResult StageTest::Consistent() const {
  return vhtest::ntfsrecords::VolumeConsistent(image_, manifest_);
}

std::vector<vhtest::NtfsRun> StageTest::MftRuns() const {
  return vhtest::ntfstruth::MergedRuns(vhtest::NtfsReference(image_).Runs(0, 0x80));
}

namespace {

// Where record 0 and the mirror's copy of it lie in an image, from the boot
// sector, so that it answers also where libntfs-3g refuses to mount.
struct RecordZeroPlaces {
  std::size_t record;
  std::size_t mirror;
  std::size_t bytes;
};

RecordZeroPlaces PlacesIn(const std::string& all) {
  // Boot-sector fields are little-endian: bytes are read from last to first, each shifted in below
  // the others.
  auto field = [&](std::size_t offset, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(all[offset + i]);
    return value;
  };
  // Bytes per sector times sectors per cluster: 512 × 2 gives 1024-byte clusters.
  const std::uint64_t clusterBytes = field(0x0B, 2) * field(0x0D, 1);
  const auto perRecord = static_cast<std::int8_t>(field(0x40, 1));
  // A negative count n means 2^-n bytes per record: 0xF6 is -10, giving 1024. A positive count
  // means that many clusters.
  const std::uint64_t recordBytes = perRecord < 0 ? std::uint64_t{1} << -perRecord : perRecord * clusterBytes;
  // The MFT and mirror LCNs become byte offsets: LCN 4 with 1024-byte clusters gives offset 4096.
  return {field(0x30, 8) * clusterBytes, field(0x38, 8) * clusterBytes, recordBytes};
}

}  // namespace

bool StageTest::MirrorMatches() const {
  const std::string all = vhtest::ReadFileBytes(image_);
  const RecordZeroPlaces at = PlacesIn(all);
  return all.compare(at.record, at.bytes, all, at.mirror, at.bytes) == 0;
}

void StageTest::RecordZeroFromMirror() const {
  std::string all = vhtest::ReadFileBytes(image_);
  const RecordZeroPlaces at = PlacesIn(all);
  all.replace(at.record, at.bytes, all, at.mirror, at.bytes);
  vhtest::WriteFileBytes(image_, all);
}

// Pads with 86 blanks, then cuts to 75 characters. A 30-character text gains 45 blanks; a text
// longer than 75 characters loses its tail.
std::string ClosingLine(const std::string& text) { return (text + std::string(86, ' ')).substr(0, 75); }

}  // namespace vhtest::ntfsstages
