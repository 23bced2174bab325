// The operating-system test and the removal of the program's entry from
// BootExecute, checked in the machine's registry file afterwards.
#include <filesystem>

#include "machine/machine.h"
#include "options_fixture.h"

namespace {

using vhtest::options::OptionsTest;

// Key in the machine's hive that holds BootExecute, used both to change the value and to read it
// back.
constexpr const char16_t* kSessionManager = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// A default machine config with only the OS flavour set.
vh::MachineConfig OnOs(vh::OsFlavour os) {
  vh::MachineConfig config;
  config.os = os;
  return config;
}

struct OsCase {
  vh::OsFlavour os;
  BOOL ok;
};

class OperatingSystem : public OptionsTest, public testing::WithParamInterface<OsCase> {
 protected:
  // The fixture's machine is built from the parameter's OS, so GetParam is read while the base is
  // constructed.
  OperatingSystem() : OptionsTest(OnOs(GetParam().os)) {}
};

TEST_P(OperatingSystem, OnlyNt4WithoutMountedDevicesWillDo) { EXPECT_EQ(OkOnThisOS(), GetParam().ok); }

INSTANTIATE_TEST_SUITE_P(BootRegistration, OperatingSystem,
                         testing::Values(OsCase{vh::OsFlavour::Nt4, TRUE}, OsCase{vh::OsFlavour::Nt5, FALSE}));

class Deregistration : public OptionsTest {
 protected:
  // Changes the machine's hive as another program would, between runs:
  // the test process starts afresh afterwards.
  template <typename Change>
  void ChangeHive(Change change) {
    // The test process lets go of the machine so the hive can be opened and saved through a
    // separate read-write handle.
    vhtest::TempMachine::Detach();
    {
      // The block closes that handle before the runtime state is reset and the machine attached
      // again.
      auto machine = vh::Machine::Open(machine_.dir(), vh::MachineAccess::ReadWrite);
      change(machine->registry());
      machine->SaveRegistry();
    }
    // Runtime state and program globals are reset so the next call reads the changed hive as a
    // fresh run would.
    vhtest::ResetRuntimeState();
    vhtest::options::ResetProgramGlobals();
    machine_.Attach();
  }
  // Stores the raw data under whatever type is given, so a test can write a multi-string list as
  // REG_EXPAND_SZ.
  void SetBootExecute(std::uint32_t type, const std::vector<std::uint8_t>& data) {
    ChangeHive([&](vh::RegistryStore& hive) { hive.FindKey(kSessionManager)->SetValue(u"BootExecute", type, data); });
  }
  // The value as the registry file on disk holds it.
  vh::RegValue StoredBootExecute() const {
    // Parses the saved file rather than asking the program, so only what reached disk is checked.
    std::string bytes = vhtest::ReadFileBytes(machine_.dir() / vh::Machine::kRegistryFile);
    vh::RegistryStore hive = vh::RegistryStore::Parse(bytes, "registry.reg");
    const vh::RegValue* value = hive.FindKey(kSessionManager)->FindValue(u"BootExecute");
    // A missing value fails the test, and an empty RegValue is returned so the caller's checks
    // fail as well.
    EXPECT_NE(value, nullptr);
    return value != nullptr ? *value : vh::RegValue{};
  }
};

// The BootExecute entries before deregistration and those expected to remain, in order.
struct ListCase {
  std::vector<std::u16string> before;
  std::vector<std::u16string> after;
};

class BootExecuteLists : public Deregistration, public testing::WithParamInterface<ListCase> {};

TEST_P(BootExecuteLists, LoseEveryEntryOfTheProgramAndKeepTheRestInOrder) {
  SetBootExecute(REG_MULTI_SZ, vh::MultiStringData(GetParam().before));
  EXPECT_TRUE(DeregisterEarlyNtfs());
  vh::RegValue stored = StoredBootExecute();
  EXPECT_EQ(stored.type, REG_MULTI_SZ);
  EXPECT_EQ(stored.data, vh::MultiStringData(GetParam().after));
}

// Per these cases an entry goes when it begins with EarlyNtfs in any letter case, even inside a
// longer word such as EarlyNtfsNext; entries with it later on, or with EarlyNtf or EarlyFat, stay,
// and removing the only entry leaves an empty list.
INSTANTIATE_TEST_SUITE_P(
    BootRegistration, BootExecuteLists,
    testing::Values(
        ListCase{{u"autocheck autochk *", u"EarlyNtfs C: DIRS=FREE"}, {u"autocheck autochk *"}},
        ListCase{{u"earlyntfs c:", u"autocheck autochk *", u"EARLYNTFS D: LOG=", u"eArLyNtFs", u"other prog x"},
                 {u"autocheck autochk *", u"other prog x"}},
        ListCase{{u"autocheck autochk *", u"EarlyFat C:", u"EarlyNtf C:", u"X EarlyNtfs C:"},
                 {u"autocheck autochk *", u"EarlyFat C:", u"EarlyNtf C:", u"X EarlyNtfs C:"}},
        ListCase{{u"EarlyNtfsNext C:", u"autocheck autochk *"}, {u"autocheck autochk *"}},
        ListCase{{u"EarlyNtfs C:"}, {}}));

TEST_F(Deregistration, ValueTypeIsKept) {
  SetBootExecute(REG_EXPAND_SZ, vh::MultiStringData({u"EarlyNtfs C:", u"autocheck autochk *"}));
  EXPECT_TRUE(DeregisterEarlyNtfs());
  vh::RegValue stored = StoredBootExecute();
  EXPECT_EQ(stored.type, REG_EXPAND_SZ);
  EXPECT_EQ(stored.data, vh::MultiStringData({u"autocheck autochk *"}));
}

TEST_F(Deregistration, ListLargerThanOneQueryRecordIsRewrittenWhole) {
  std::vector<std::u16string> before;
  std::vector<std::u16string> after;
  // i % 7 == 3 holds for i = 3, 10, 17 and 24, so four program entries are mixed among the thirty
  // kept ones.
  for (int i = 0; i < 30; ++i) {
    // Letters cycle A to Z and then A to D, so some entries repeat; the repeats are kept in after
    // too.
    std::u16string entry = u"autocheck autochk \\??\\Volume" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    before.push_back(entry);
    after.push_back(entry);
    if (i % 7 == 3) before.push_back(u"EarlyNtfs C: DIRS=FREE PAGE=KEEP");
  }
  // Guards the test's premise that the list is larger than one query record.
  ASSERT_GT(vh::MultiStringData(before).size(), 516u);
  SetBootExecute(REG_MULTI_SZ, vh::MultiStringData(before));
  EXPECT_TRUE(DeregisterEarlyNtfs());
  EXPECT_EQ(StoredBootExecute().data, vh::MultiStringData(after));
}

TEST_F(Deregistration, MissingValueIsReportedAndNothingIsWritten) {
  ChangeHive([](vh::RegistryStore& hive) { hive.FindKey(kSessionManager)->DeleteValue(u"BootExecute"); });
  OpenLog();
  // The file bytes are compared whole, showing that the failed deregistration wrote nothing.
  std::string before = vhtest::ReadFileBytes(machine_.dir() / vh::Machine::kRegistryFile);
  EXPECT_FALSE(DeregisterEarlyNtfs());
  EXPECT_EQ(vhtest::ReadFileBytes(machine_.dir() / vh::Machine::kRegistryFile), before);
  // The log is searched only for the error prefix, not for a particular line number.
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
}

// With the whole Session Manager key gone the call also returns FALSE and logs the error.
TEST_F(Deregistration, MissingKeyIsReported) {
  ChangeHive([](vh::RegistryStore& hive) { hive.DeleteKey(kSessionManager); });
  OpenLog();
  EXPECT_FALSE(DeregisterEarlyNtfs());
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
}

}  // namespace
