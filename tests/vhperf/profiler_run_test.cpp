// The profiler run end to end: 'machine run' starts VhPerf on a machine
// with real images; the engine is played with 'machine event'.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "fat_images.h"
#include "ntfs_reference.h"
#include "profiler_machine.h"

namespace vhtest {
namespace {

constexpr std::size_t kRecordSize = 720;
constexpr std::uint64_t kDefaultTimes[10] = {4641, 77, 4562, 4593, 4600, 5041, 5114, 6200, 8970, 13754};

// Seconds between a SYSTEMTIME in local time and now.
double SecondsFromNow(const std::string& record, std::size_t at) {
  std::tm t{};
  t.tm_year = Word16(record, at) - 1900;
  t.tm_mon = Word16(record, at + 2) - 1;
  t.tm_mday = Word16(record, at + 6);
  t.tm_hour = Word16(record, at + 8);
  t.tm_min = Word16(record, at + 10);
  t.tm_sec = Word16(record, at + 12);
  t.tm_isdst = -1;
  return std::difftime(std::mktime(&t), std::time(nullptr));
}

bool HoldsDefaultTimes(const std::string& record) {
  for (int i = 0; i < 10; ++i) {
    if (Word64(record, 288 + 8 * static_cast<std::size_t>(i)) != kDefaultTimes[i]) return false;
  }
  return true;
}

struct FreshCase {
  VolumeSpec::Kind kind;
  std::uint32_t clusterBytes;
  std::u16string fileSystem;
};

class FreshVolume : public ::testing::TestWithParam<FreshCase> {};

TEST_P(FreshVolume, GetsANewFileWithTheVolumesFactsAndMeasuredTimes) {
  const FreshCase& c = GetParam();
  ProfilerMachine machine({{'C', c.kind, 16u << 20, "PROFILED", c.clusterBytes}});
  machine.AllowReads();
  std::string imageBefore = ReadFileBytes(machine.image('C'));

  ProgramResult run = machine.RunProfiler({"C"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;

  std::string record = ReadFileBytes(machine.DataFile('C'));
  ASSERT_EQ(record.size(), kRecordSize);
  EXPECT_EQ(Word32(record, 0), 0x4252u);
  EXPECT_EQ(Word32(record, 4), 30u);
  EXPECT_EQ(Word32(record, 8), 1u);
  EXPECT_EQ(Word32(record, 12), 1u);
  EXPECT_EQ(Text(record, 24, 1), u"C");
  EXPECT_EQ(Word64(record, 136), ExpectedVolumeBytes(machine.image('C'), c.kind));
  EXPECT_EQ(Word64(record, 464), Word64(record, 136));
  EXPECT_EQ(Text(record, 148, 50), u"PROFILED");
  EXPECT_EQ(Text(record, 248, 20), c.fileSystem);
  EXPECT_FALSE(HoldsDefaultTimes(record));
  EXPECT_LT(std::abs(SecondsFromNow(record, 368)), 600.0);
  for (std::size_t at : {16u, 26u, 144u, 384u, 472u}) EXPECT_EQ(record[at], '\0') << "offset " << at;
  // The profiler only reads its volumes.
  EXPECT_EQ(ReadFileBytes(machine.image('C')), imageBefore);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FreshVolume,
                         ::testing::Values(FreshCase{VolumeSpec::Fat16, 2048, u"FAT"},
                                           FreshCase{VolumeSpec::Ntfs, 4096, u"NTFS"}),
                         [](const auto& test) { return test.param.kind == VolumeSpec::Ntfs ? "Ntfs" : "Fat16"; });

class ProfilerRun : public ::testing::Test {
 protected:
  ProfilerRun() { machine_.AllowReads(); }

  // A first run's file.
  std::string FirstRecord() {
    EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);
    return ReadFileBytes(machine_.DataFile('C'));
  }

  ProfilerMachine machine_{{{'C'}}};
};

TEST_F(ProfilerRun, AGoodFileKeepsEverythingButTheMeasurement) {
  std::string record = FirstRecord();
  ASSERT_EQ(record.size(), kRecordSize);
  // Marks in every field a measurement must not touch.
  for (std::size_t at : {20u, 148u, 200u, 368u, 380u, 500u, 719u}) record[at] = 'K';
  for (std::size_t at = 288; at < 368; ++at) record[at] = 0x55;
  WriteBytes(machine_.DataFile('C'), record);

  ASSERT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);

  std::string after = ReadFileBytes(machine_.DataFile('C'));
  ASSERT_EQ(after.size(), kRecordSize);
  EXPECT_EQ(after.substr(0, 288), record.substr(0, 288));
  EXPECT_EQ(after.substr(368), record.substr(368));
  EXPECT_NE(after.substr(288, 80), record.substr(288, 80));
  EXPECT_EQ(Word32(after, 292), 0u);  // high half of the access time
  EXPECT_EQ(Word32(after, 300), 0u);  // high half of the transfer time
}

struct BadHeader {
  const char* name;
  std::size_t at;  // the byte spoilt; a file cut to 10 bytes when past 16
};

class WrongHeader : public ProfilerRun, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(WrongHeader, IsDeletedAndTheRunFailsThenTheNextRunMakesANewFile) {
  std::string record = FirstRecord();
  if (GetParam().at < 16) {
    record[GetParam().at] ^= 0x7F;
  } else {
    record.resize(10);
  }
  WriteBytes(machine_.DataFile('C'), record);

  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(machine_.DataFile('C')));

  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);
  std::string fresh = ReadFileBytes(machine_.DataFile('C'));
  ASSERT_EQ(fresh.size(), kRecordSize);
  EXPECT_EQ(Text(fresh, 148, 50), u"PROFILED");
  EXPECT_FALSE(HoldsDefaultTimes(fresh));
}

INSTANTIATE_TEST_SUITE_P(Headers, WrongHeader,
                         ::testing::Values(BadHeader{"Signature", 0}, BadHeader{"Version", 4},
                                           BadHeader{"ThirdWord", 8}, BadHeader{"FourthWord", 12},
                                           BadHeader{"TooShortForAHeader", 99}),
                         [](const auto& test) { return std::string(test.param.name); });

class WrongLength : public ProfilerRun, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WrongLength, IsReplacedAtOnce) {
  std::string record = FirstRecord();
  record.resize(GetParam(), 'X');
  for (std::size_t at = 148; at < 248 && at < record.size(); ++at) record[at] = 'Y';
  WriteBytes(machine_.DataFile('C'), record);

  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);
  std::string replaced = ReadFileBytes(machine_.DataFile('C'));
  ASSERT_EQ(replaced.size(), kRecordSize);
  EXPECT_EQ(Text(replaced, 148, 50), u"PROFILED");
}

INSTANTIATE_TEST_SUITE_P(Lengths, WrongLength, ::testing::Values(16, 719, 721, 4096));

TEST_F(ProfilerRun, LowerAndUpperCaseLettersNameOneFile) {
  ASSERT_EQ(machine_.RunProfiler({"c"}).exitStatus, 0);
  std::string first = ReadFileBytes(machine_.DataFile('C'));
  ASSERT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);
  EXPECT_EQ(machine_.DataFolderEntries(), std::vector<std::string>{"VolumeC.dat"});
  EXPECT_EQ(ReadFileBytes(machine_.DataFile('C')).substr(368, 16), first.substr(368, 16));
  EXPECT_EQ(Text(first, 24, 1), u"C");
}

TEST_F(ProfilerRun, WithoutTheEnginesEventTheFileIsWrittenButTheRunFails) {
  ASSERT_EQ(machine_.Event({"delete", "DefragEngineEvent"}).exitStatus, 0);
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 1);
  EXPECT_EQ(ReadFileBytes(machine_.DataFile('C')).size(), kRecordSize);
}

TEST_F(ProfilerRun, ASecondProfilerEndsAtOnce) {
  ASSERT_EQ(machine_.Event({"create", "PerformanceEngineEvent"}).exitStatus, 0);
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 1);
  EXPECT_TRUE(machine_.DataFolderEntries().empty());
}

TEST_F(ProfilerRun, AnEngineThatNeverLetsGoEndsTheRunAfterTenMinutes) {
  ASSERT_EQ(machine_.Event({"reset", "DefragEngineEvent"}).exitStatus, 0);
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 1);
  EXPECT_TRUE(machine_.DataFolderEntries().empty());
}

TEST_F(ProfilerRun, WithoutTheDataFolderValueNoFileIsWritten) {
  ASSERT_EQ(RunProgram(MACHINE_TOOL, {"reg", machine_.dir().string(), "delete", "SOFTWARE\\Brackmoor\\Varnholt", "PathName"})
                .exitStatus,
            0);
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 1);
  EXPECT_TRUE(machine_.DataFolderEntries().empty());
}

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  int exitStatus;
};

class Arguments : public ProfilerRun, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(Arguments, MeasureNothing) {
  EXPECT_EQ(machine_.RunProfiler(GetParam().args).exitStatus, GetParam().exitStatus);
  EXPECT_TRUE(machine_.DataFolderEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Arguments,
    ::testing::Values(ArgumentCase{"None", {}, 0}, ArgumentCase{"Two", {"C", "C"}, 0},
                      ArgumentCase{"Empty", {""}, 0},
                      // More than 99 letters are refused whole rather than cut.
                      ArgumentCase{"HundredLetters", {std::string(100, 'C')}, 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ProfilerVolumes, AVolumeOf256ClustersOrFewerIsNotMeasuredAndLaterLettersAreSkipped) {
  ProfilerMachine machine({{'T', VolumeSpec::Ntfs, 16u << 20, "TINY", 65536}, {'C'}});
  machine.AllowReads();
  EXPECT_EQ(machine.RunProfiler({"TC"}).exitStatus, 1);
  EXPECT_TRUE(machine.DataFolderEntries().empty());
}

TEST(ProfilerVolumes, ACdRomIsMeasuredButGetsNoFile) {
  VolumeSpec cdrom{'D'};
  cdrom.type = vh::DriveType::CdRom;
  ProfilerMachine machine({cdrom, {'C'}});
  machine.AllowReads();
  // C: comes after D: in the list: it is only reached when D: was measured.
  EXPECT_EQ(machine.RunProfiler({"DC"}).exitStatus, 1);
  EXPECT_EQ(machine.DataFolderEntries(), std::vector<std::string>{"VolumeC.dat"});
}

TEST(ProfilerVolumes, EveryListedVolumeGetsItsFile) {
  ProfilerMachine machine({{'C'}, {'D', VolumeSpec::Ntfs, 16u << 20, "SECOND", 4096}});
  machine.AllowReads();
  EXPECT_EQ(machine.RunProfiler({"CD"}).exitStatus, 0);
  EXPECT_EQ(Text(ReadFileBytes(machine.DataFile('D')), 148, 50), u"SECOND");
  EXPECT_TRUE(FatCheckFindings(machine.image('C')).empty());
}

// The data folder on an NTFS drive: the file is written and read back
// through the volume's file system, and a second run keeps what it finds.
TEST(ProfilerDataFolder, OnAnNtfsDriveKeepsItsFileFromRunToRun) {
  ProfilerMachine machine({{'C'}, {'D', VolumeSpec::Ntfs, 16u << 20, "DATA", 4096}});
  machine.AllowReads();
  const std::string data = machine.image('D');
  MakeNtfsFolder(data, "/Data");
  ASSERT_EQ(RunProgram(MACHINE_TOOL, {"reg", machine.dir().string(), "set", "SOFTWARE\\Brackmoor\\Varnholt", "PathName",
                                      "REG_SZ", "D:\\Data\\"})
                .exitStatus,
            0);
  const std::string manifest = (machine.dir() / "before.manifest").string();
  ASSERT_EQ(RunProgram(NTFS_CHECK_TOOL, {"record", data, manifest}).exitStatus, 0);

  ASSERT_EQ(machine.RunProfiler({"C"}).exitStatus, 0);
  std::string record = NtfsReference(data).ReadFile("/Data/VolumeC.dat").value_or("");
  ASSERT_EQ(record.size(), kRecordSize);
  EXPECT_EQ(Text(record, 148, 50), u"PROFILED");
  // Marks the next run must keep: it reads the file it finds.
  for (std::size_t at : {20u, 200u, 500u, 719u}) record[at] = 'K';
  DeleteNtfsFile(data, "/Data/VolumeC.dat");
  AppendNtfsFile(data, "/Data/VolumeC.dat", record);

  ASSERT_EQ(machine.RunProfiler({"C"}).exitStatus, 0);
  std::string after = NtfsReference(data).ReadFile("/Data/VolumeC.dat").value_or("");
  ASSERT_EQ(after.size(), kRecordSize);
  EXPECT_EQ(after.substr(0, 288), record.substr(0, 288));
  EXPECT_EQ(after.substr(368), record.substr(368));
  EXPECT_TRUE(machine.DataFolderEntries().empty());
  ProgramResult check = RunProgram(NTFS_CHECK_TOOL, {"verify", data, manifest, "--ignore", "/Data"});
  EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
}

// The data folder on a FAT drive: the same, through the platform's FAT
// driver, with mtools reading the file and fsck.fat checking the volume.
TEST(ProfilerDataFolder, OnAFatDriveKeepsItsFileFromRunToRun) {
  ProfilerMachine machine({{'C'}, {'D', VolumeSpec::Fat16, 16u << 20, "DATA", 2048}});
  machine.AllowReads();
  const std::string data = machine.image('D');
  MakeFatFolder(data, "Profiler Data");
  PutFatFile(data, "Profiler Data/other.txt", "stays as it is");
  ASSERT_EQ(RunProgram(MACHINE_TOOL, {"reg", machine.dir().string(), "set", "SOFTWARE\\Brackmoor\\Varnholt", "PathName",
                                      "REG_SZ", "D:\\Profiler Data\\"})
                .exitStatus,
            0);

  ASSERT_EQ(machine.RunProfiler({"C"}).exitStatus, 0);
  std::string record = GetFatFile(data, "Profiler Data/VolumeC.dat");
  ASSERT_EQ(record.size(), kRecordSize);
  EXPECT_EQ(Text(record, 148, 50), u"PROFILED");
  EXPECT_TRUE(FatCheckFindings(data).empty()) << FatCheckFindings(data);
  // Marks the next run must keep: it reads the file it finds.
  for (std::size_t at : {20u, 200u, 500u, 719u}) record[at] = 'K';
  PutFatFile(data, "Profiler Data/VolumeC.dat", record);

  ASSERT_EQ(machine.RunProfiler({"C"}).exitStatus, 0);
  const std::string after = GetFatFile(data, "Profiler Data/VolumeC.dat");
  ASSERT_EQ(after.size(), kRecordSize);
  EXPECT_EQ(after.substr(0, 288), record.substr(0, 288));
  EXPECT_EQ(after.substr(368), record.substr(368));
  EXPECT_TRUE(machine.DataFolderEntries().empty());
  EXPECT_EQ(GetFatFile(data, "Profiler Data/other.txt"), "stays as it is");
  EXPECT_TRUE(FatCheckFindings(data).empty()) << FatCheckFindings(data);
}

}  // namespace
}  // namespace vhtest
