// Damaged volumes, damaged after the run was scheduled: the boot ends with
// the program's own messages or none, never with a crash, and nothing but the
// marker's deletion is ever written. Where the deletion itself would touch
// damaged structures the marker stays and nothing is written at all.
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "earlyntfs_boot.h"
#include "ntfs_reference.h"
#include "record_damage.h"

namespace vhtest::e2e {
namespace {

// Both copies of an MFT record that the mirror holds.
void OverwriteMirroredRecord(const std::string& image, std::int64_t record, std::int64_t byte,
                             const std::string& bytes) {
  const vhtest::NtfsReference volume(image);
  const std::int64_t inMft = volume.RecordByteOffset(record, byte);
  const std::int64_t inMirror = volume.MirrorRecordOffset(record) + byte;
  Overwrite(image, inMft, bytes);
  Overwrite(image, inMirror, bytes);
}

constexpr std::uint32_t kFileName = 0x30;
constexpr std::uint32_t kBitmap = 0xB0;
constexpr std::int64_t kMftRecord = 0;
constexpr std::int64_t kVolumeRecord = 3;
constexpr std::int64_t kRootRecord = 5;

// The runs of the MFT's bitmap become one hole of the same length.
void MapMftBitmapAsAHole(const std::string& image) {
  const std::vector<std::uint8_t> record = vhtest::NtfsReference(image).Record(kMftRecord);
  const std::int64_t bitmap = AttributeOffset(record, kBitmap);
  const std::int64_t pairs = bitmap + static_cast<std::int64_t>(LittleEndian(record, bitmap + 0x20, 2));
  const int lengthBytes = record.at(static_cast<std::size_t>(pairs)) & 0x0F;
  const int lcnBytes = record.at(static_cast<std::size_t>(pairs)) >> 4;
  if (record.at(static_cast<std::size_t>(pairs + 1 + lengthBytes + lcnBytes)) != 0) {
    throw std::runtime_error("the MFT's bitmap has more than one run");
  }
  std::string hole(1, static_cast<char>(lengthBytes));
  hole.append(record.begin() + pairs + 1, record.begin() + pairs + 1 + lengthBytes);
  hole += '\0';
  OverwriteRecordBytes(image, kMftRecord, pairs, hole);
}

// The record's bit in the MFT's bitmap, cleared where the bitmap lies.
void ClearMftBitmapBit(const std::string& image, std::int64_t record) {
  const vhtest::NtfsReference volume(image);
  const std::vector<vhtest::NtfsRun> runs = volume.Runs(kMftRecord, kBitmap);
  const std::vector<std::uint8_t> bits = volume.MftBitmap();
  if (runs.empty() || runs.front().lcn < 0 || record / 8 >= runs.front().length * volume.Facts().bytesPerCluster) {
    throw std::runtime_error("the MFT's bitmap does not start in clusters");
  }
  const auto byte = static_cast<std::size_t>(record / 8);
  const auto cleared = static_cast<char>(bits.at(byte) & ~(1u << (record % 8)));
  Overwrite(image, runs.front().lcn * volume.Facts().bytesPerCluster + static_cast<std::int64_t>(byte),
            std::string(1, cleared));
}

// The lowest bit of the record number in the root's name for itself.
void FlipRootParentBit(const std::string& image) {
  const std::vector<std::uint8_t> record = vhtest::NtfsReference(image).Record(kRootRecord);
  const std::int64_t name = AttributeOffset(record, kFileName);
  const std::int64_t parent = name + static_cast<std::int64_t>(LittleEndian(record, name + 0x14, 2));
  OverwriteRecordBytes(image, kRootRecord, parent,
                       std::string(1, static_cast<char>(record.at(static_cast<std::size_t>(parent)) ^ 0x01)));
}

enum class Outcome {
  NoRun,            // the marker cannot be read: an ordinary boot, the volume untouched
  MarkerKept,       // the marker cannot be deleted safely: an ordinary boot, the volume untouched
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
    {"MftBitmapMappedAsAHole", MapMftBitmapAsAHole, Outcome::MarkerKept},
    {"MftBitmapWithAnAbsurdInitializedSize",
     [](const std::string& image) { SetNonresidentField(image, kMftRecord, kBitmap, 0x38, std::uint64_t{1} << 40); },
     Outcome::MarkerKept},
    {"RootParentReferenceWithAFlippedBit", FlipRootParentBit, Outcome::MarkerKept},
    {"MftBitmapWithoutTheVolumeRecord", [](const std::string& image) { ClearMftBitmapBit(image, kVolumeRecord); },
     Outcome::InitializeFails},
};

class BadImage : public EarlyNtfsBoot, public ::testing::WithParamInterface<Damage> {};

TEST_P(BadImage, EndsCleanlyWithoutWriting) {
  const Damage& damage = GetParam();
  MakeNtfs();
  vhtest::AppendNtfsFile(image(), "/user.dat", std::string(3000, 'u'));
  Schedule({"NTFS3=YES", "DIRS=NONE"});
  damage.apply(image());
  KeepImage();

  Boots boots = Boot({"--keys", "1.5s:y"});

  EXPECT_EQ(boots.exitStatus, 0) << boots.output;
  ASSERT_FALSE(boots.screens.empty()) << boots.output;
  const std::string run = "\r\n" + Confirmation({10}) + Text(1) + kSecondBannerLine + kNtfs3Echo + Text(129) + "\n";
  switch (damage.outcome) {
    case Outcome::NoRun:
      EXPECT_EQ(boots.screens[0], "\r\n");
      EXPECT_EQ(boots.summary, kWentOn);
      ExpectImageUnchanged();
      break;
    case Outcome::MarkerKept:
      EXPECT_EQ(boots.screens[0], "\r\n" + Text(79));
      EXPECT_EQ(boots.summary, kWentOn);
      ExpectImageUnchanged();
      break;
    case Outcome::InitializeFails:
      EXPECT_EQ(boots.screens[0], run + Format(84, "C"));
      EXPECT_EQ(boots.summary, kRestartedOnce);
      ExpectOnlyMarkerDeleted();
      break;
    case Outcome::Runs:
      EXPECT_EQ(boots.screens[0], run + "\n" + VolumeDataTable(ReadVolumeTable(image())) + EscNotice() + Text(64));
      EXPECT_EQ(boots.summary, kRestartedOnce);
      ExpectOnlyMarkerDeleted();
      break;
  }
  EXPECT_EQ(BootExecute(), std::vector<std::string>{"autocheck autochk *"});
}

INSTANTIATE_TEST_SUITE_P(Damages, BadImage, ::testing::ValuesIn(kDamages), CaseName());

}  // namespace
}  // namespace vhtest::e2e
