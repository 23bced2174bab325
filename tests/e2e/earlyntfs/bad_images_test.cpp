// Damaged volumes, damaged after the run was scheduled: the boot ends with
// the program's own messages or none, never with a crash, and nothing but the
// marker's deletion is ever written.
#include <filesystem>
#include <fstream>

#include "earlyntfs_boot.h"
#include "ntfs_reference.h"

namespace vhtest::e2e {
namespace {

void Overwrite(const std::string& image, std::int64_t offset, const std::string& bytes) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Both copies of an MFT record that the mirror holds.
void OverwriteMirroredRecord(const std::string& image, std::int64_t record, std::int64_t byte,
                             const std::string& bytes) {
  const vhtest::NtfsReference volume(image);
  const std::int64_t inMft = volume.RecordByteOffset(record, byte);
  const std::int64_t inMirror = volume.MirrorRecordOffset(record) + byte;
  Overwrite(image, inMft, bytes);
  Overwrite(image, inMirror, bytes);
}

enum class Outcome {
  NoRun,            // the marker cannot be read: an ordinary boot, the volume untouched
  InitializeFails,  // the run ends after the banner with the initialization notice and restarts
  Runs,             // the damage lies where this run does not look
};

struct Damage {
  const char* name;
  void (*apply)(const std::string& image);
  Outcome outcome;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

const Damage kDamages[] = {
    {"TruncatedToOneMebibyte", [](const std::string& image) { std::filesystem::resize_file(image, 1 << 20); },
     Outcome::NoRun},
    {"LastQuarterCutOff", [](const std::string& image) { std::filesystem::resize_file(image, 12 << 20); },
     Outcome::NoRun},
    {"BootSectorWithoutItsSignature", [](const std::string& image) { Overwrite(image, 3, "XXXXXXXX"); },
     Outcome::NoRun},
    {"BootSectorWithoutBytesPerSector", [](const std::string& image) { Overwrite(image, 11, std::string(2, '\0')); },
     Outcome::NoRun},
    {"MftRecordOverwritten",
     [](const std::string& image) {
       Overwrite(image, vhtest::NtfsReference(image).RecordByteOffset(0, 0), std::string(1024, '\xA5'));
     },
     Outcome::NoRun},
    {"VolumeRecordWithBadFixups", [](const std::string& image) { OverwriteMirroredRecord(image, 3, 510, "XX"); },
     Outcome::NoRun},
    {"BitmapRecordWithoutLinks",
     [](const std::string& image) {
       Overwrite(image, vhtest::NtfsReference(image).RecordByteOffset(6, 0x12), std::string(2, '\0'));
     },
     Outcome::InitializeFails},
    {"FileRecordWithBadFixups",
     [](const std::string& image) {
       const vhtest::NtfsReference volume(image);
       Overwrite(image, volume.RecordByteOffset(volume.RecordOf("/user.dat"), 510), "XX");
     },
     Outcome::Runs},
};

class BadImage : public EarlyNtfsBoot, public ::testing::WithParamInterface<Damage> {};

TEST_P(BadImage, EndsCleanlyWithoutWriting) {
  const Damage& damage = GetParam();
  MakeNtfs();
  vhtest::AppendNtfsFile(image(), "/user.dat", std::string(3000, 'u'));
  Schedule({"NTFS3=YES"});
  damage.apply(image());
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  EXPECT_EQ(boots.exitStatus, 0) << boots.output;
  ASSERT_FALSE(boots.screens.empty()) << boots.output;
  const std::string run = "\r\n" + Confirmation({10}) + Text(1) + kSecondBannerLine + kNtfs3Echo + "\n";
  switch (damage.outcome) {
    case Outcome::NoRun:
      EXPECT_EQ(boots.screens[0], "\r\n");
      EXPECT_EQ(boots.summary, kWentOn);
      ExpectImageUnchanged();
      break;
    case Outcome::InitializeFails:
      EXPECT_EQ(boots.screens[0], run + Format(84, "C"));
      EXPECT_EQ(boots.summary, kRestartedOnce);
      ExpectOnlyMarkerDeleted();
      break;
    case Outcome::Runs:
      EXPECT_EQ(boots.screens[0], run + "\n" + VolumeDataTable(ReadVolumeTable(image())) + EscNotice());
      EXPECT_EQ(boots.summary, kRestartedOnce);
      ExpectOnlyMarkerDeleted();
      break;
  }
  EXPECT_EQ(BootExecute(), std::vector<std::string>{"autocheck autochk *"});
}

INSTANTIATE_TEST_SUITE_P(Damages, BadImage, ::testing::ValuesIn(kDamages), CaseName());

}  // namespace
}  // namespace vhtest::e2e
