// The profiler run end to end: 'machine run' starts VhPerf on a machine
// with real images; the engine is played with 'machine event'.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "fat_images.h"
#include "modelled_times.h"
#include "ntfs_reference.h"
#include "profiler_machine.h"

namespace vhtest {
namespace {

// Every profiler file checked here has this size, and 719 and 721 count as wrong lengths below.
constexpr std::size_t kRecordSize = 720;

// Seconds between a SYSTEMTIME in local time and now.
double SecondsFromNow(const std::string& record, std::size_t at) {
  // The fields follow SYSTEMTIME order: year, month, day of week (at + 4, skipped), day, hour,
  // minute and second; milliseconds are ignored.
  std::tm t{};
  t.tm_year = Word16(record, at) - 1900;
  t.tm_mon = Word16(record, at + 2) - 1;
  t.tm_mday = Word16(record, at + 6);
  t.tm_hour = Word16(record, at + 8);
  t.tm_min = Word16(record, at + 10);
  t.tm_sec = Word16(record, at + 12);
  // -1 lets mktime decide daylight saving for that local date, so the result compares correctly
  // with time(nullptr).
  t.tm_isdst = -1;
  // The result is positive when the stored time is later than now.
  return std::difftime(std::mktime(&t), std::time(nullptr));
}

// Drives whose reads cost a modelled time, so that every stored time follows
// from the reads the measurement makes.
constexpr std::uint64_t kSpinningAccess = 8'500, kSpinningRate = 60'000'000;
// Access times are in microseconds and rates in bytes per second, as in VolumeSpec; zero leaves
// that part out of the model.
constexpr std::uint64_t kSolidStateAccess = 90, kSolidStateRate = 450'000'000;

// Each case has one drive, C:, and fileSystem is the name expected at offset 248.
struct FreshCase {
  const char* name;
  VolumeSpec volume;
  std::u16string fileSystem;
};

class FreshVolume : public ::testing::TestWithParam<FreshCase> {};

TEST_P(FreshVolume, GetsANewFileWithTheVolumesFactsAndMeasuredTimes) {
  const FreshCase& c = GetParam();
  ProfilerMachine machine({c.volume});
  machine.AllowReads();
  // The image is taken after setup and before the run, so any write the profiler makes shows up as
  // a difference.
  std::string imageBefore = ReadFileBytes(machine.image('C'));

  ProgramResult run = machine.RunProfiler({"C"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;

  std::string record = ReadFileBytes(machine.DataFile('C'));
  ASSERT_EQ(record.size(), kRecordSize);
  // The header words at 0, 4, 8 and 12 must hold these fixed values; WrongHeader spoils these same
  // 16 bytes.
  EXPECT_EQ(Word32(record, 0), 0x4252u);
  EXPECT_EQ(Word32(record, 4), 30u);
  EXPECT_EQ(Word32(record, 8), 1u);
  EXPECT_EQ(Word32(record, 12), 1u);
  EXPECT_EQ(Text(record, 24, 1), u"C");
  // Offset 136 holds the size worked out from the boot sector, and offset 464 repeats it.
  EXPECT_EQ(Word64(record, 136), ExpectedVolumeBytes(machine.image('C'), c.volume.kind));
  EXPECT_EQ(Word64(record, 464), Word64(record, 136));
  EXPECT_EQ(Text(record, 148, 50), u"PROFILED");
  EXPECT_EQ(Text(record, 248, 20), c.fileSystem);
  // The stored times must equal those that the drive's modelled access time and rate imply for the
  // image.
  EXPECT_EQ(StoredTimesOf(record), ExpectedTimes(c.volume, machine.image('C')));
  // The local time at 368 must be within ten minutes of now in either direction.
  EXPECT_LT(std::abs(SecondsFromNow(record, 368)), 600.0);
  // These are the bytes just after the header, the letter, the size, the time and the second size,
  // and they must stay zero.
  for (std::size_t at : {16u, 26u, 144u, 384u, 472u}) EXPECT_EQ(record[at], '\0') << "offset " << at;
  // The profiler only reads its volumes.
  EXPECT_EQ(ReadFileBytes(machine.image('C')), imageBefore);
}

// A 401-cluster NTFS volume spaces its reads two clusters apart: from the
// 4-cluster series on, the reads near its end run past the image and are
// cut short, so the times also pin where each read starts. The other reads
// all lie inside their images but for the last 128-cluster read of the 16 MB
// NTFS volume.
INSTANTIATE_TEST_SUITE_P(
    DrivesAndVolumes, FreshVolume,
    ::testing::Values(
        FreshCase{"SpinningFat16",
                  {'C', VolumeSpec::Fat16, 16u << 20, "PROFILED", 2048, vh::DriveType::Fixed, kSpinningAccess,
                   kSpinningRate},
                  u"FAT"},
        FreshCase{"SolidStateNtfs",
                  {'C', VolumeSpec::Ntfs, 16u << 20, "PROFILED", 4096, vh::DriveType::Fixed, kSolidStateAccess,
                   kSolidStateRate},
                  u"NTFS"},
        FreshCase{"AccessTimeOnlyFat16",
                  {'C', VolumeSpec::Fat16, 24u << 20, "PROFILED", 4096, vh::DriveType::Fixed, kSpinningAccess, 0},
                  u"FAT"},
        FreshCase{"TransferRateOnlySmallNtfs",
                  {'C', VolumeSpec::Ntfs, 402 * 4096, "PROFILED", 4096, vh::DriveType::Fixed, 0, kSpinningRate},
                  u"NTFS"}),
    [](const auto& test) { return std::string(test.param.name); });

// Shared fixture with one spinning FAT16 drive, C:, and the engine's event already signalled.
class ProfilerRun : public ::testing::Test {
 protected:
  ProfilerRun() { machine_.AllowReads(); }

  // A first run's file.
  std::string FirstRecord() {
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros need a void function, so the
    // file is read even after a failed run.
    EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);
    return ReadFileBytes(machine_.DataFile('C'));
  }

  // volume_ must stay declared before machine_, because members are built in declaration order and
  // machine_ is built from volume_.
  VolumeSpec volume_{'C', VolumeSpec::Fat16, 16u << 20, "PROFILED", 2048, vh::DriveType::Fixed, kSpinningAccess,
                     kSpinningRate};
  ProfilerMachine machine_{{volume_}};
};

TEST_F(ProfilerRun, AGoodFileKeepsEverythingButTheMeasurement) {
  std::string record = FirstRecord();
  ASSERT_EQ(record.size(), kRecordSize);
  // Marks in every field a measurement must not touch.
  for (std::size_t at : {20u, 148u, 200u, 368u, 380u, 500u, 719u}) record[at] = 'K';
  // Filling bytes 288 to 367 with 0x55 means only a fresh measurement can bring back ExpectedTimes
  // there.
  for (std::size_t at = 288; at < 368; ++at) record[at] = 0x55;
  WriteFileBytes(machine_.DataFile('C'), record);

  ASSERT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);

  std::string after = ReadFileBytes(machine_.DataFile('C'));
  ASSERT_EQ(after.size(), kRecordSize);
  // Everything outside 288..367 comes back as written, including the old time at 368.
  EXPECT_EQ(after.substr(0, 288), record.substr(0, 288));
  EXPECT_EQ(after.substr(368), record.substr(368));
  EXPECT_EQ(StoredTimesOf(after), ExpectedTimes(volume_, machine_.image('C')));
}

struct BadHeader {
  const char* name;
  std::size_t at;  // the byte spoilt; a file cut to 10 bytes when past 16
};

class WrongHeader : public ProfilerRun, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(WrongHeader, IsDeletedAndTheRunFailsThenTheNextRunMakesANewFile) {
  std::string record = FirstRecord();
  if (GetParam().at < 16) {
    // XOR with 0x7F changes the byte whatever its value was, so that header word no longer
    // matches.
    record[GetParam().at] ^= 0x7F;
  } else {
    // Ten bytes is shorter than the 16-byte header.
    record.resize(10);
  }
  WriteFileBytes(machine_.DataFile('C'), record);

  // A bad header ends the run with status 1, and the file is removed rather than rewritten.
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(machine_.DataFile('C')));

  // With the file gone, the next run behaves like a first run.
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);
  std::string fresh = ReadFileBytes(machine_.DataFile('C'));
  ASSERT_EQ(fresh.size(), kRecordSize);
  EXPECT_EQ(Text(fresh, 148, 50), u"PROFILED");
  EXPECT_EQ(StoredTimesOf(fresh), ExpectedTimes(volume_, machine_.image('C')));
}

INSTANTIATE_TEST_SUITE_P(Headers, WrongHeader,
                         ::testing::Values(BadHeader{"Signature", 0}, BadHeader{"Version", 4},
                                           BadHeader{"ThirdWord", 8}, BadHeader{"FourthWord", 12},
                                           BadHeader{"TooShortForAHeader", 99}),
                         [](const auto& test) { return std::string(test.param.name); });

class WrongLength : public ProfilerRun, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WrongLength, IsReplacedAtOnce) {
  std::string record = FirstRecord();
  // Shorter lengths drop the tail and longer ones pad with 'X'; at 16 bytes only the intact header
  // is left.
  record.resize(GetParam(), 'X');
  // Overwriting the label with 'Y' means that reading "PROFILED" afterwards proves the file was
  // rebuilt; at 16 bytes the loop does nothing.
  for (std::size_t at = 148; at < 248 && at < record.size(); ++at) record[at] = 'Y';
  WriteFileBytes(machine_.DataFile('C'), record);

  // Unlike a bad header, a wrong length behind a good header still ends the run with status 0.
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);
  std::string replaced = ReadFileBytes(machine_.DataFile('C'));
  ASSERT_EQ(replaced.size(), kRecordSize);
  EXPECT_EQ(Text(replaced, 148, 50), u"PROFILED");
}

INSTANTIATE_TEST_SUITE_P(Lengths, WrongLength, ::testing::Values(16, 719, 721, 4096));

TEST_F(ProfilerRun, LowerAndUpperCaseLettersNameOneFile) {
  // The lower-case letter runs first and the upper-case one second, and both must map to
  // VolumeC.dat.
  ASSERT_EQ(machine_.RunProfiler({"c"}).exitStatus, 0);
  std::string first = ReadFileBytes(machine_.DataFile('C'));
  ASSERT_EQ(machine_.RunProfiler({"C"}).exitStatus, 0);
  EXPECT_EQ(machine_.DataFolderEntries(), std::vector<std::string>{"VolumeC.dat"});
  // The 16-byte time at 368 is still the first run's, so the second run kept the existing file.
  EXPECT_EQ(ReadFileBytes(machine_.DataFile('C')).substr(368, 16), first.substr(368, 16));
  // The letter is stored in upper case even though it was given as c.
  EXPECT_EQ(Text(first, 24, 1), u"C");
}

TEST_F(ProfilerRun, WithoutTheEnginesEventTheFileIsWrittenButTheRunFails) {
  // With the event deleted, the run ends with status 1 even though the full-size file has already
  // been written.
  ASSERT_EQ(machine_.Event({"delete", "DefragEngineEvent"}).exitStatus, 0);
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 1);
  EXPECT_EQ(ReadFileBytes(machine_.DataFile('C')).size(), kRecordSize);
}

TEST_F(ProfilerRun, ASecondProfilerEndsAtOnce) {
  // If PerformanceEngineEvent already exists, the run ends with status 1 before any file is
  // written.
  ASSERT_EQ(machine_.Event({"create", "PerformanceEngineEvent"}).exitStatus, 0);
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 1);
  EXPECT_TRUE(machine_.DataFolderEntries().empty());
}

TEST_F(ProfilerRun, AnEngineThatNeverLetsGoEndsTheRunAfterTenMinutes) {
  // Reset leaves the event in place but not signalled, unlike the delete above, and no file is
  // written.
  ASSERT_EQ(machine_.Event({"reset", "DefragEngineEvent"}).exitStatus, 0);
  EXPECT_EQ(machine_.RunProfiler({"C"}).exitStatus, 1);
  EXPECT_TRUE(machine_.DataFolderEntries().empty());
}

TEST_F(ProfilerRun, WithoutTheDataFolderValueNoFileIsWritten) {
  // This removes the data-folder value through the machine tool's registry command.
  ASSERT_EQ(
      RunProgram(MACHINE_TOOL, {"reg", machine_.dir().string(), "delete", "SOFTWARE\\Brackmoor\\Varnholt", "PathName"})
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
  // In every case, whatever the status, the data folder stays empty.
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
  // 16 MiB in 64 KiB clusters is 256 clusters, so T: falls at the limit; C: comes after T: in "TC"
  // and is not measured either.
  ProfilerMachine machine({{'T', VolumeSpec::Ntfs, 16u << 20, "TINY", 65536}, {'C'}});
  machine.AllowReads();
  EXPECT_EQ(machine.RunProfiler({"TC"}).exitStatus, 1);
  EXPECT_TRUE(machine.DataFolderEntries().empty());
}

TEST(ProfilerVolumes, ACdRomIsMeasuredButGetsNoFile) {
  VolumeSpec cdrom{'D'};
  cdrom.type = vh::DriveType::CdRom;
  // D: takes every VolumeSpec default except its type.
  ProfilerMachine machine({cdrom, {'C'}});
  machine.AllowReads();
  // C: comes after D: in the list: it is only reached when D: was measured.
  EXPECT_EQ(machine.RunProfiler({"DC"}).exitStatus, 1);
  // Only C: gets a file, yet the run still ends with status 1.
  EXPECT_EQ(machine.DataFolderEntries(), std::vector<std::string>{"VolumeC.dat"});
}

TEST(ProfilerVolumes, EveryListedVolumeGetsItsFile) {
  ProfilerMachine machine({{'C'}, {'D', VolumeSpec::Ntfs, 16u << 20, "SECOND", 4096}});
  machine.AllowReads();
  // Two letters in one argument measure both drives, each into its own file.
  EXPECT_EQ(machine.RunProfiler({"CD"}).exitStatus, 0);
  EXPECT_EQ(Text(ReadFileBytes(machine.DataFile('D')), 148, 50), u"SECOND");
  // The FAT check on C: finds nothing after C: has been measured.
  EXPECT_TRUE(FatCheckFindings(machine.image('C')).empty());
}

// The data folder on an NTFS drive: the file is written and read back
// through the volume's file system, and a second run keeps what it finds.
TEST(ProfilerDataFolder, OnAnNtfsDriveKeepsItsFileFromRunToRun) {
  ProfilerMachine machine({{'C'}, {'D', VolumeSpec::Ntfs, 16u << 20, "DATA", 4096}});
  machine.AllowReads();
  const std::string data = machine.image('D');
  // The folder is made on the image first, then PathName is pointed at it in place of A:\Data\.
  MakeNtfsFolder(data, "/Data");
  ASSERT_EQ(RunProgram(MACHINE_TOOL, {"reg", machine.dir().string(), "set", "SOFTWARE\\Brackmoor\\Varnholt", "PathName",
                                      "REG_SZ", "D:\\Data\\"})
                .exitStatus,
            0);
  // The manifest records D: before the profiler runs, for the verify step at the end.
  const std::string manifest = (machine.dir() / "before.manifest").string();
  ASSERT_EQ(RunProgram(NTFS_CHECK_TOOL, {"record", data, manifest}).exitStatus, 0);

  ASSERT_EQ(machine.RunProfiler({"C"}).exitStatus, 0);
  // The file is read back from the image itself, and a missing file gives an empty string, which
  // fails the size check.
  std::string record = NtfsReference(data).ReadFile("/Data/VolumeC.dat").value_or("");
  ASSERT_EQ(record.size(), kRecordSize);
  EXPECT_EQ(Text(record, 148, 50), u"PROFILED");
  // Marks the next run must keep: it reads the file it finds.
  for (std::size_t at : {20u, 200u, 500u, 719u}) record[at] = 'K';
  // Deleting and then appending writes the marked record as a new file under the same name.
  DeleteNtfsFile(data, "/Data/VolumeC.dat");
  AppendNtfsFile(data, "/Data/VolumeC.dat", record);

  ASSERT_EQ(machine.RunProfiler({"C"}).exitStatus, 0);
  std::string after = NtfsReference(data).ReadFile("/Data/VolumeC.dat").value_or("");
  ASSERT_EQ(after.size(), kRecordSize);
  // The marked bytes outside the times area, 288..367, must survive the second run.
  EXPECT_EQ(after.substr(0, 288), record.substr(0, 288));
  EXPECT_EQ(after.substr(368), record.substr(368));
  EXPECT_TRUE(machine.DataFolderEntries().empty());
  // The rest of the volume must match the manifest; /Data is left out because the profiler writes
  // there.
  ProgramResult check = RunProgram(NTFS_CHECK_TOOL, {"verify", data, manifest, "--ignore", "/Data"});
  EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
}

// The data folder on a FAT drive: the same, through the platform's FAT
// driver, with mtools reading the file and fsck.fat checking the volume.
TEST(ProfilerDataFolder, OnAFatDriveKeepsItsFileFromRunToRun) {
  ProfilerMachine machine({{'C'}, {'D', VolumeSpec::Fat16, 16u << 20, "DATA", 2048}});
  machine.AllowReads();
  const std::string data = machine.image('D');
  // A folder name with a space checks that the registry path is used as given.
  MakeFatFolder(data, "Profiler Data");
  // A second file in the folder must come through both runs untouched.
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
  // The marked record is put back under the same name through mtools before the second run.
  PutFatFile(data, "Profiler Data/VolumeC.dat", record);

  ASSERT_EQ(machine.RunProfiler({"C"}).exitStatus, 0);
  const std::string after = GetFatFile(data, "Profiler Data/VolumeC.dat");
  ASSERT_EQ(after.size(), kRecordSize);
  EXPECT_EQ(after.substr(0, 288), record.substr(0, 288));
  EXPECT_EQ(after.substr(368), record.substr(368));
  EXPECT_TRUE(machine.DataFolderEntries().empty());
  // The neighbouring file keeps its content after both runs.
  EXPECT_EQ(GetFatFile(data, "Profiler Data/other.txt"), "stays as it is");
  EXPECT_TRUE(FatCheckFindings(data).empty()) << FatCheckFindings(data);
}

}  // namespace
}  // namespace vhtest
