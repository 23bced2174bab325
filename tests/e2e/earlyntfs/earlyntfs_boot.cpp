/*
 * Carries out the fixture's steps by running the external tools (mkntfs, the image tool, the
 * machine command, ntfs-check, ntfsfix, ntfs-report) as child programs, and turns a bad exit
 * status into a gtest failure that shows the arguments and the output. The machine directory and
 * the C: image come from machine_, which is built once for each test. Scratch files go beside the
 * machine directory: the manifest, the readable-stream records and the kept image. Order matters:
 * RecordManifest must come before ExpectFilesIntact and MirrorStale, RecordReadableStreams before
 * ExpectReadableStreamsIntact, and KeepImage before ExpectImageUnchanged and
 * ExpectOnlyMarkerDeleted, because each later step reads the file the earlier one wrote.
 */
#include "earlyntfs_boot.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>

#include "machine/machine.h"
#include "ntfs_reference.h"
#include "run_program.h"
#include "shared_made.h"
#include "sparse_copy.h"
#include "text/utf.h"

namespace vhtest::e2e {
namespace {

namespace fs = std::filesystem;

// BootExecute lives under this key, and PagingFiles under the Memory Management key below it.
constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kMemoryManagement = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

// Builds a failure message from the arguments, each followed by a space, then the exit status and
// both output streams; the program's own name is not included. For example, {"-n", "x.img"} ending
// with 1 gives "-n x.img ended with 1:\n" followed by the output.
std::string Described(const std::vector<std::string>& command, const vhtest::ProgramResult& r) {
  std::string text;
  for (const auto& word : command) text += word + " ";
  return text + "ended with " + std::to_string(r.exitStatus) + ":\n" + r.out + r.err;
}

}  // namespace

// Default machine settings and one C: drive image of kImageBytes (16 MiB); the Make and Copy steps
// then replace its contents with an NTFS volume.
EarlyNtfsBoot::EarlyNtfsBoot() : machine_(vh::MachineConfig{}, {{'C', kImageBytes}}) {}

// Places files in the parent of the machine directory, so they stay outside the machine's own
// folder.
std::string EarlyNtfsBoot::Scratch(const std::string& name) const {
  return (machine_.dir().parent_path() / name).string();
}

void EarlyNtfsBoot::MakeNtfs(int clusterBytes) {
  // -F forces mkntfs to format a regular file, -q keeps it quiet, -s sets the sector size and -c
  // the cluster size; the image is formatted in place.
  const std::vector<std::string> args{"-F", "-q", "-s", "512", "-c", std::to_string(clusterBytes), image()};
  auto r = vhtest::RunProgram(MKNTFS, args);
  ASSERT_EQ(r.exitStatus, 0) << Described(args, r);
}

// A null mix asks the image tool for every mix.
void EarlyNtfsBoot::MakeMixedImage(bool version12) { MakeImage("32M", 4096, nullptr, version12); }

void EarlyNtfsBoot::MakeImage(const std::string& size, int clusterBytes, const char* mix, bool version12) {
  // The old image is removed first so the tool creates a fresh file; fs::remove just returns false
  // when no file is there.
  fs::remove(image());
  // Uses the same fixed seed as CopySharedImage.
  std::vector<std::string> args{"create", image(), "--size", size, "--cluster", std::to_string(clusterBytes),
                                "--seed", "7"};
  if (mix != nullptr) args.insert(args.end(), {"--mix", mix});
  if (version12) args.insert(args.end(), {"--version", "1.2"});
  auto r = vhtest::RunProgram(NTFS_IMAGE_TOOL, args);
  ASSERT_EQ(r.exitStatus, 0) << Described(args, r);
}

void EarlyNtfsBoot::CopySharedImage(const std::string& size, int clusterBytes, const std::string& mix) {
  // The image path is the bare name "volume.img", so the recipe text is the same for every test
  // that asks for these settings, and all of them share one made image.
  const std::vector<std::string> args{"create", "volume.img", "--size", size, "--cluster", std::to_string(clusterBytes),
                                      "--seed", "7",          "--mix",  mix};
  std::string recipe = NTFS_IMAGE_TOOL;
  for (const auto& word : args) recipe += " " + word;
  // SharedMade keys the folder on the recipe text and runs the lambda only when that image has not
  // been made yet.
  const fs::path folder = vhtest::SharedMade(recipe, [&](const fs::path& into) {
    std::vector<std::string> made = args;
    // Swaps the bare name for a path inside the shared folder, keeping the recipe text unchanged.
    made[1] = (into / "volume.img").string();
    auto r = vhtest::RunProgram(NTFS_IMAGE_TOOL, made);
    // EXPECT rather than ASSERT: gtest's ASSERT macros return from the enclosing function, which
    // is only allowed in a void function, and this lambda returns bool.
    EXPECT_EQ(r.exitStatus, 0) << Described(made, r);
    return r.exitStatus == 0;
  });
  // The test works on its own sparse copy, so its writes never reach the shared image.
  vhtest::CopySparse(folder / "volume.img", image());
}

void EarlyNtfsBoot::SetPagingFiles(const std::string& entries) {
  // The entries go to the machine command as a single word, separated by "\\0" as the header
  // describes.
  const std::vector<std::string> args{"reg", dir(), "set", kMemoryManagement, "PagingFiles", "REG_MULTI_SZ", entries};
  auto r = vhtest::RunProgram(MACHINE_COMMAND, args);
  ASSERT_EQ(r.exitStatus, 0) << Described(args, r);
}

void EarlyNtfsBoot::SetBootExecute(const std::string& entries) {
  const std::vector<std::string> args{"reg", dir(), "set", kSessionManager, "BootExecute", "REG_MULTI_SZ", entries};
  auto r = vhtest::RunProgram(MACHINE_COMMAND, args);
  ASSERT_EQ(r.exitStatus, 0) << Described(args, r);
}

void EarlyNtfsBoot::CreateRegistryKey(const std::string& key) {
  const std::vector<std::string> args{"reg", dir(), "set", key};
  auto r = vhtest::RunProgram(MACHINE_COMMAND, args);
  ASSERT_EQ(r.exitStatus, 0) << Described(args, r);
}

// Reads the registry straight from the machine directory, opened read-only, instead of going
// through the machine command. A missing key or value, or data that does not parse as a
// multi-string, gives an empty list.
std::vector<std::string> EarlyNtfsBoot::BootExecute() const {
  auto machine = vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadOnly);
  const vh::RegKey* key = machine->registry().FindKey(vh::Utf8ToUtf16(kSessionManager));
  const vh::RegValue* value = key != nullptr ? key->FindValue(u"BootExecute") : nullptr;
  std::vector<std::string> entries;
  if (value == nullptr) return entries;
  for (const auto& entry : vh::MultiStringEntries(value->data).value_or(std::vector<std::u16string>{})) {
    entries.push_back(vh::Utf16ToUtf8(entry));
  }
  return entries;
}

void EarlyNtfsBoot::Schedule(const std::vector<std::string>& words) {
  std::vector<std::string> args{"schedule", dir(), "C:", "EarlyNtfs"};
  // The caller's words follow the fixed "schedule DIR C: EarlyNtfs".
  args.insert(args.end(), words.begin(), words.end());
  auto r = vhtest::RunProgram(MACHINE_COMMAND, args);
  ASSERT_EQ(r.exitStatus, 0) << Described(args, r);
}

void EarlyNtfsBoot::RecordManifest() {
  const std::vector<std::string> args{"record", image(), Scratch("before.manifest")};
  auto r = vhtest::RunProgram(NTFS_CHECK_TOOL, args);
  ASSERT_EQ(r.exitStatus, 0) << Described(args, r);
}

void EarlyNtfsBoot::RecordReadableStreams() {
  const std::vector<std::string> args{"record", image(), Scratch("readable.before"), "--readable"};
  auto r = vhtest::RunProgram(NTFS_CHECK_TOOL, args);
  // Status 1 is accepted as well as 0, because the volume is expected to be damaged; only a higher
  // status fails.
  ASSERT_LE(r.exitStatus, 1) << Described(args, r);
}

void EarlyNtfsBoot::ExpectReadableStreamsIntact() {
  const std::vector<std::string> args{"record", image(), Scratch("readable.after"), "--readable"};
  auto r = vhtest::RunProgram(NTFS_CHECK_TOOL, args);
  ASSERT_LE(r.exitStatus, 1) << Described(args, r);
  // Each line of the after-record goes into a set, so each before-line is checked with one lookup.
  std::set<std::string> after;
  std::istringstream afterLines(vhtest::ReadFileBytes(Scratch("readable.after")));
  for (std::string line; std::getline(afterLines, line);) after.insert(line);
  std::istringstream before(vhtest::ReadFileBytes(Scratch("readable.before")));
  std::size_t streams = 0;
  // Only lines that start with "stream\t" are compared; rfind from position 0 is a prefix test.
  // Other lines of the records, and lines found only in the after-record, are ignored.
  for (std::string line; std::getline(before, line);) {
    // The marker, made after the record and deleted by the run, is not one of the run's changes.
    if (line.rfind("stream\t", 0) != 0 || line.rfind("stream\t/Zudozeze.dat\t", 0) == 0) continue;
    ++streams;
    EXPECT_TRUE(after.contains(line)) << "no longer reads the same: " << line;
  }
  // Guards against an empty before-record, which would let the check pass with nothing compared.
  EXPECT_GT(streams, 0u) << "nothing read before the run";
}

void EarlyNtfsBoot::KeepImage() {
  vhtest::CopySparse(image(), Scratch("before.img"));
  try {
    // The footprint must be found now, while the marker still exists, because after the run its
    // record can no longer be found by name. An empty footprint makes ExpectOnlyMarkerDeleted fail
    // at once.
    markerFootprint_ = MarkerDeletionFootprint(image());
  } catch (const std::runtime_error&) {
    markerFootprint_.clear();  // no marker, or a volume libntfs-3g cannot mount
  }
}

Boots EarlyNtfsBoot::Boot(const std::vector<std::string>& args, const std::string& errors) {
  std::vector<std::string> command{"boot", dir(), "--clock", "virtual"};
  command.insert(command.end(), args.begin(), args.end());
  auto r = vhtest::RunProgram(MACHINE_COMMAND, command);
  // EXPECT, not ASSERT, so that unexpected errors are reported and the boots are still split and
  // returned for the test to check.
  EXPECT_EQ(r.err, errors);
  return SplitBoots(r.exitStatus, r.out);
}

void EarlyNtfsBoot::ExpectFilesIntact(const std::vector<std::string>& ignored) {
  // The marker is made after the manifest and deleted by the run: its name
  // and the root's times that its coming and going change are not the run's.
  std::vector<std::string> args{"verify", image(), Scratch("before.manifest"), "--ignore", "/Zudozeze.dat"};
  // Each ignored path becomes one more "--ignore PATH" pair.
  for (const auto& path : ignored) args.insert(args.end(), {"--ignore", path});
  auto r = vhtest::RunProgram(NTFS_CHECK_TOOL, args);
  EXPECT_EQ(r.exitStatus, 0) << Described(args, r);
}

void EarlyNtfsBoot::ExpectImageUnchanged() {
  EXPECT_TRUE(vhtest::SameFileBytes(image(), Scratch("before.img"))) << "the image was written";
}

void EarlyNtfsBoot::ExpectOnlyMarkerDeleted() {
  // Without a footprint every changed sector would count as outside it, so the check stops here
  // with a clearer message.
  ASSERT_FALSE(markerFootprint_.empty()) << "the kept image has no marker";
  EXPECT_FALSE(vhtest::NtfsReference(image()).ReadFile("/Zudozeze.dat")) << "the marker is still there";
  // The result holds byte offsets of whole 512-byte sectors.
  const std::vector<std::int64_t> changed = SectorsChangedOutside(Scratch("before.img"), image(), markerFootprint_);
  EXPECT_TRUE(changed.empty()) << changed.size() << " sectors written beyond the marker's deletion, the first at byte "
                               << (changed.empty() ? 0 : changed.front());
}

void EarlyNtfsBoot::ExpectVolumeSound() {
  try {
    // Opening the image through NtfsReference mounts it with libntfs-3g. Any exception becomes a
    // non-fatal failure, so the ntfsfix check below still runs.
    vhtest::NtfsReference mounted(image());
  } catch (const std::exception& e) {
    ADD_FAILURE() << "libntfs-3g: " << e.what();
  }
  // -n is ntfsfix's no-action mode: it reports what it would fix without writing.
  const std::vector<std::string> args{"-n", image()};
  auto r = vhtest::RunProgram(NTFSFIX, args);
  EXPECT_EQ(r.exitStatus, 0) << Described(args, r);
}

bool EarlyNtfsBoot::MirrorStale() const {
  // The exit status is ignored; the answer depends only on this exact line in ntfs-check's output,
  // checked against the manifest from RecordManifest.
  auto r = vhtest::RunProgram(NTFS_CHECK_TOOL, {"verify", image(), Scratch("before.manifest")});
  return r.out.find("$MFTMirr record 0 differs from MFT record 0\n") != std::string::npos;
}

void EarlyNtfsBoot::RefreshMirror() {
  // Without -n, ntfsfix writes its repairs to the image.
  const std::vector<std::string> args{image()};
  auto r = vhtest::RunProgram(NTFSFIX, args);
  EXPECT_EQ(r.exitStatus, 0) << Described(args, r);
}

Fragmentation EarlyNtfsBoot::Report() const {
  const std::vector<std::string> args{image()};
  auto r = vhtest::RunProgram(NTFS_REPORT_TOOL, args);
  Fragmentation f;
  // The figures in order: files, fragmented, pieces, free clusters, free runs, largest free run.
  long long v[6] = {};
  const std::size_t files = r.out.find("files with data on disk:");
  const std::size_t free = r.out.find("free space:");
  // Each sscanf starts at its own label, so the two lines may come in either order. A bad exit
  // status, a missing label, or fewer than three numbers on a line adds a failure and returns all
  // zeros. For example, "free space: 1200 clusters in 3 runs, the largest 900" gives 1200, 3 and
  // 900.
  if (r.exitStatus != 0 || files == std::string::npos || free == std::string::npos ||
      std::sscanf(r.out.c_str() + files, "files with data on disk: %lld, fragmented: %lld, pieces in all: %lld", &v[0],
                  &v[1], &v[2]) != 3 ||
      std::sscanf(r.out.c_str() + free, "free space: %lld clusters in %lld runs, the largest %lld", &v[3], &v[4],
                  &v[5]) != 3) {
    ADD_FAILURE() << Described(args, r);
    return f;
  }
  // The list follows the field order of Fragmentation.
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::size_t Pieces(const std::vector<vhtest::NtfsRun>& runs) {
  std::size_t pieces = 0;
  // Starts at -1, so a first run at cluster 0 or above always counts as a piece. For example, runs
  // (lcn 100, length 4), (104, 2) and (200, 1) count 2: the run at 104 continues 100+4, and the
  // run at 200 does not.
  std::int64_t next = -1;
  for (const vhtest::NtfsRun& run : runs) {
    if (run.lcn != next) ++pieces;
    next = run.lcn + run.length;
  }
  return pieces;
}

std::string EarlyNtfsBoot::FolderFile(const std::string& name) const {
  const fs::path path = machine_.folder_a() / name;
  // A missing file and an empty file both give an empty string.
  return fs::exists(path) ? vhtest::ReadFileBytes(path) : "";
}

}  // namespace vhtest::e2e
