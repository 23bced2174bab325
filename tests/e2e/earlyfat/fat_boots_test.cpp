// EarlyFat booted on FAT16 and FAT32 volumes: the operator's answers, the
// boots that find no marker, the machines and volumes it refuses, and the
// log file; every file stays as it was.
#include <filesystem>
#include <fstream>

#include "earlyfat_boot.h"
#include "fat_reference.h"

namespace vhtest::e2e {
namespace {

constexpr const char* kEntry = "autocheck autochk *\\0EarlyFat C:";
const std::vector<std::string> kCleanBootExecute = {"autocheck autochk *"};

struct Volume {
  const char* name;
  int fatBits;
  int sectorsPerCluster;
};

FatFormat FormatOf(const Volume& v) {
  FatFormat format = SmallFatFormat(v.fatBits);
  format.sectorsPerCluster = v.sectorsPerCluster;
  format.bytes *= static_cast<std::uint64_t>(v.sectorsPerCluster);
  return format;
}

struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& c) const {
    return c.param.name;
  }
};

void Patch(const std::string& image, std::uint64_t at, const std::vector<std::uint8_t>& bytes) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ConfirmedRun : public EarlyFatBoot, public ::testing::WithParamInterface<Volume> {};

TEST_P(ConfirmedRun, ShowsTheVolumeAndRestartsWithEveryFileIntact) {
  MakeVolume(FormatOf(GetParam()));
  Schedule({});
  RecordFiles();
  const FatReference ref = ReadFatReference(image(), GetParam().fatBits);

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  EXPECT_EQ(UpToStages(boots.screens[0]), ConfirmedRunScreen(10, ref.bytesPerCluster(), ref.clusterCount));
  EXPECT_TRUE(StagesOf(boots.screens[0]).ends_with(Text(64))) << boots.screens[0];
  EXPECT_EQ(boots.screens[1], "\r\n") << "the second boot finds no marker";
  EXPECT_EQ(boots.summary, kRestartedOnce);
  EXPECT_EQ(BootExecute(), kCleanBootExecute);
  ExpectFilesIntact();
}

INSTANTIATE_TEST_SUITE_P(Volumes, ConfirmedRun,
                         ::testing::Values(Volume{"Fat16Clusters512", 16, 1}, Volume{"Fat16Clusters2K", 16, 4},
                                           Volume{"Fat32Clusters512", 32, 1}, Volume{"Fat32Clusters1K", 32, 2}),
                         CaseName());

struct Answer {
  const char* name;
  std::vector<std::string> bootArgs;
  std::string screen;  // after the first "\r\n"
  bool runs;
};

class OperatorAnswer : public EarlyFatBoot, public ::testing::WithParamInterface<Answer> {};

std::string KeyboardNote() {
  std::string note = "NtCreateFile Unable to open keyboard device 0, status=0xc0000034.\n" + Text(39);
  for (ULONG id = 196; id <= 202; ++id) note += Text(id);
  return note;
}

TEST_P(OperatorAnswer, DecidesTheBoot) {
  MakeVolume(SmallFatFormat(16));
  Schedule({});
  RecordFiles();
  const FatReference ref = ReadFatReference(image(), 16);
  const std::string table =
      Format(172, "C") + Text(173) + Format(176, ref.bytesPerCluster()) + Format(178, ref.clusterCount) + "\n";
  std::string expected = GetParam().screen;
  const std::size_t at = expected.find("TABLE");
  if (at != std::string::npos) expected.replace(at, 5, table);

  Boots boots = Boot(GetParam().bootArgs);

  ASSERT_FALSE(boots.screens.empty()) << boots.output;
  EXPECT_EQ(UpToStages(boots.screens[0]), "\r\n" + expected);
  EXPECT_EQ(StagesOf(boots.screens[0]).ends_with(Text(64)), GetParam().runs) << boots.screens[0];
  EXPECT_EQ(boots.summary, GetParam().runs ? kRestartedOnce : kWentOn);
  EXPECT_EQ(BootExecute(), kCleanBootExecute);
  ExpectFilesIntact();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OperatorAnswer,
    ::testing::Values(Answer{"Yes",
                             {"--keys", "3.5s:y"},
                             Confirmation({8}) + Text(1) + kSecondBannerLine + "TABLE" + Text(40) + Text(41),
                             true},
                      Answer{"TimeOutRunsLikeYes",
                             {"--keys", ""},
                             Confirmation({0}) + Text(1) + kSecondBannerLine + "TABLE" + Text(40) + Text(41),
                             true},
                      Answer{"NoCancels", {"--keys", "2.5s:n"}, Confirmation({9}) + Text(36), false},
                      Answer{"EscCancels", {"--keys", "4.5s:esc"}, Confirmation({7}) + Text(36), false},
                      Answer{"AnotherKeyAsksAgain", {"--keys", "2.5s:x,6s:n"}, Confirmation({9, 8}) + Text(36), false},
                      Answer{"NoKeyboardRunsWithoutAsking",
                             {"--no-keyboard"},
                             KeyboardNote() + Text(1) + kSecondBannerLine + "TABLE",
                             true}),
    CaseName());

// Boots that never reach the volume: nothing is written to it and the
// program's entry goes.
struct Unseen {
  const char* name;
  void (*prepare)(EarlyFatBoot& boot, const std::string& image);
};

class NoRun : public EarlyFatBoot, public ::testing::WithParamInterface<Unseen> {
 public:
  using EarlyFatBoot::image;
  using EarlyFatBoot::Schedule;
  using EarlyFatBoot::SetBootExecute;
};

TEST_P(NoRun, LeavesTheVolumeAsItWasAndTheBootGoesOn) {
  MakeVolume(SmallFatFormat(16));
  GetParam().prepare(*this, image());
  KeepImage();

  Boots boots = Boot({"--keys", "y"});

  ASSERT_EQ(boots.screens.size(), 1u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n");
  EXPECT_EQ(boots.summary, kWentOn);
  EXPECT_EQ(BootExecute(), kCleanBootExecute);
  ExpectImageUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Volumes, NoRun,
                         ::testing::Values(Unseen{"NoMarker",
                                                  [](EarlyFatBoot& b, const std::string&) {
                                                    static_cast<NoRun&>(b).SetBootExecute(kEntry);
                                                  }},
                                           Unseen{"DamagedBootSector",
                                                  [](EarlyFatBoot& b, const std::string& image) {
                                                    static_cast<NoRun&>(b).Schedule({});
                                                    Patch(image, 0x0B, {0x00, 0x03});  // 768 bytes a sector
                                                  }},
                                           Unseen{"TruncatedImage",
                                                  [](EarlyFatBoot& b, const std::string& image) {
                                                    static_cast<NoRun&>(b).Schedule({});
                                                    std::filesystem::resize_file(image,
                                                                                 std::filesystem::file_size(image) / 2);
                                                  }}),
                         CaseName());

// Damage in a chain: the run is confirmed and shows the volume; the gathering
// walk refuses a broken chain and the run ends there, while FAT copies that
// disagree do not stop it. Every file but the damaged one reads back as before.
TEST_F(EarlyFatBoot, ATwelveBitFatIsRefusedAfterTheQuestionAndTheMachineRestarts) {
  FatFormat format;
  format.fatBits = 12;
  format.bytes = 2u << 20;
  MakeVolume(format);
  Schedule({});
  RecordFiles();

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_EQ(boots.screens.size(), 2u) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n" + Confirmation({10}) + Text(1) + kSecondBannerLine + Text(186));
  EXPECT_EQ(boots.summary, kRestartedOnce);
  EXPECT_EQ(BootExecute(), kCleanBootExecute);
  ExpectFilesIntact();
}

class OlderSystem : public EarlyFatBoot {
 protected:
  OlderSystem() : EarlyFatBoot(false) {}
};

TEST_F(OlderSystem, WithoutMountedDevicesTheRunIsRefusedAndTheMachineRestarts) {
  MakeVolume(SmallFatFormat(32));
  Schedule({});
  RecordFiles();

  Boots boots = Boot({"--keys", "1.5s:y"});

  ASSERT_FALSE(boots.screens.empty()) << boots.output;
  EXPECT_EQ(boots.screens[0], "\r\n" + Confirmation({10}) + Text(81));
  EXPECT_EQ(boots.summary, kRestartedOnce);
  EXPECT_EQ(BootExecute(), kCleanBootExecute);
  ExpectFilesIntact();
}

class LogFile : public EarlyFatBoot {};

TEST_F(LogFile, IsUtf16WithAByteOrderMarkAndCarriageReturnsNamedAfterTheVolumeByDefault) {
  MakeVolume(SmallFatFormat(16));
  Schedule({"LOG="});
  RecordFiles();

  Boots boots = Boot({"--keys", "1.5s:y"});

  EXPECT_EQ(boots.summary, kRestartedOnce);
  const std::string log = FolderFile("rodezoC.log");
  ASSERT_GE(log.size(), 2u) << "no log a:\\rodezoC.log";
  EXPECT_EQ(log.substr(0, 2), std::string("\xFF\xFE", 2));
  std::u16string text;
  for (std::size_t i = 2; i + 1 < log.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(log[i]) | static_cast<unsigned char>(log[i + 1]) << 8);
  }
  EXPECT_NE(text.find(u"Summary File Set To: a:\\rodezoC.log\r\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"Data for FAT volume C:"), std::u16string::npos);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == u'\r') << "a line end without CR at " << i;
    }
  }
  ExpectFilesIntact();
}

}  // namespace
}  // namespace vhtest::e2e
