/*
 * Builds, checks and tears down the program's view of an NTFS image for the record tests. Load
 * makes the image with mkntfs or the image maker, opens it to libntfs-3g, attaches the machine and
 * runs Initialize and InitializeDefrag. Release runs the exit routine at most once, and the
 * destructor undoes the rest in reverse order. ResetRecordLayer clears the record layer's globals
 * on both ends of a test, and VolumeConsistent and VolumeIntactBut judge the image afterwards with
 * ntfs-check, libntfs-3g and `ntfsfix -n`.
 */
#include "ntfs_volume_fixture.h"

#include <filesystem>

#include "RunOptions.h"
#include "ntfs_reference.h"
#include "offntfs.h"
#include "run_program.h"
#include "runtime_fixture.h"

namespace vhtest::ntfsrecords {

std::string RecipeName(const ::testing::TestParamInfo<ImageRecipe>& info) { return info.param.name; }

void ResetRecordLayer() {
  vhtest::ResetRuntimeState();
  // Clears the buffered record range, the last path record, the record buffer and the excluded
  // list, so no test starts from the previous one's state.
  FileRecordLow = FileRecordHi = 0;
  LastPathFrs = 0;
  hFrsBuffer = nullptr;
  pFrsBuffer = nullptr;
  hExcludedFrns = nullptr;
  pExcludedFrns = nullptr;
  llUsedFrns = llMaxFrns = 0;
  lPageOpt = 0;
  bLast50 = FALSE;
  // Set for the tests' duration; the destructor clears it after the reset.
  bAcceptNtfs3 = TRUE;
}

NtfsVolumeTest::NtfsVolumeTest() { ResetRecordLayer(); }

NtfsVolumeTest::~NtfsVolumeTest() {
  // The exit routine runs while the machine is still attached, before libntfs-3g's handle is
  // dropped and the machine detached.
  Release();
  truth_.reset();
  vhtest::TempMachine::Detach();
  ResetRecordLayer();
  bAcceptNtfs3 = FALSE;
}

void NtfsVolumeTest::Load(const ImageRecipe& recipe, const std::function<void(const std::string&)>& prepare) {
  // Megabytes shifted by 20 give bytes; e.g. 48 becomes 50331648.
  machine_ = std::make_unique<vhtest::TempMachine>(
      vh::MachineConfig{},
      std::vector<vhtest::TempMachine::Image>{{'C', static_cast<std::uint64_t>(recipe.megabytes) << 20}});
  image_ = machine_->image('C');
  vhtest::ProgramResult made;
  if (recipe.filled) {
    std::filesystem::remove(image_);  // the image maker makes its image itself
    made = vhtest::RunProgram(NTFS_IMAGE, {"create", image_, "--size", std::to_string(recipe.megabytes) + "M",
                                           "--cluster", std::to_string(recipe.clusterBytes)});
  } else {
    // -F lets mkntfs format a plain file, -q keeps it quiet, -s sets 512-byte sectors and -c the
    // recipe's cluster size.
    made = vhtest::RunProgram(MKNTFS, {"-F", "-q", "-s", "512", "-c", std::to_string(recipe.clusterBytes), image_});
  }
  ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
  if (prepare) prepare(image_);
  // Opened before Initialize, so libntfs-3g reads the image as made, before the program touches
  // it.
  truth_ = std::make_unique<vhtest::ntfstruth::Volume>(image_);
  machine_->Attach();
  ASSERT_TRUE(Initialize(u"C:"));
  // Set as soon as Initialize succeeds, so Release still runs the exit routine if InitializeDefrag
  // fails.
  loaded_ = true;
  ASSERT_TRUE(InitializeDefrag());
}

void NtfsVolumeTest::Release() {
  if (!loaded_) return;
  OffLineExit();
  loaded_ = false;
}

const BYTE* NtfsVolumeTest::MftBitmap() const { return static_cast<const BYTE*>(GlobalLock(VolData.hMftBitmap)); }

BOOL NtfsVolumeTest::Fetch(LONGLONG* pRecord) const {
  // GetFrs reads through the MFT extent list, bitmap and buffer into pFileRecord, and rewrites
  // *pRecord with the record it settled on.
  return GetFrs(pRecord, VolData.pMftExtentList, MftBitmap(), VolData.pMftBuffer, VolData.pFileRecord);
}

std::string ImageBytes(const std::string& image) { return vhtest::ReadFileBytes(image); }

::testing::AssertionResult VolumeConsistent(const std::string& image, const std::string& manifest) {
  vhtest::ProgramResult verified = vhtest::RunProgram(NTFS_CHECK, {"verify", image, manifest});
  if (verified.exitStatus != 0) return ::testing::AssertionFailure() << "ntfs-check: " << verified.out;
  try {
    // Mounted only to see whether libntfs-3g accepts the image; the object is dropped at once.
    vhtest::NtfsReference mounted(image);
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "libntfs-3g: " << e.what();
  }
  // -n makes ntfsfix report what it would mend without writing.
  vhtest::ProgramResult fixed = vhtest::RunProgram(NTFSFIX, {"-n", image});
  if (fixed.exitStatus != 0) return ::testing::AssertionFailure() << "ntfsfix -n: " << fixed.out << fixed.err;
  return ::testing::AssertionSuccess();
}

void NtfsVolumeTest::RecordManifest() {
  // Kept beside the machine's directory.
  manifest_ = (machine_->dir().parent_path() / "manifest").string();
  vhtest::ProgramResult recorded = vhtest::RunProgram(NTFS_CHECK, {"record", image_, manifest_});
  ASSERT_EQ(recorded.exitStatus, 0) << recorded.out << recorded.err;
}

::testing::AssertionResult NtfsVolumeTest::VolumeIntact() const { return VolumeIntactBut(""); }

::testing::AssertionResult NtfsVolumeTest::VolumeIntactBut(const std::string& changes) const {
  vhtest::ProgramResult verified = vhtest::RunProgram(NTFS_CHECK, {"verify", image_, manifest_});
  // With no changes expected, verify must pass; otherwise it must fail with output equal to
  // changes, character for character.
  const bool asExpected =
      changes.empty() ? verified.exitStatus == 0 : verified.exitStatus != 0 && verified.out == changes;
  if (!asExpected) {
    return ::testing::AssertionFailure() << "ntfs-check: " << verified.out << verified.err;
  }
  vhtest::ProgramResult fixed = vhtest::RunProgram(NTFSFIX, {"-n", image_});
  if (fixed.exitStatus != 0) return ::testing::AssertionFailure() << "ntfsfix -n: " << fixed.out << fixed.err;
  return ::testing::AssertionSuccess();
}

}  // namespace vhtest::ntfsrecords
