// The machine command end to end: the built binary run as a child process
// on a machine folder, its results read back with the machine core.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "run_program.h"
#include "temp_folder.h"
#include "text/utf.h"
#include "wintypes.h"

namespace {

namespace fs = std::filesystem;
using CommandResult = vhtest::ProgramResult;

CommandResult RunMachineCommand(const std::vector<std::string>& args) {
  return vhtest::RunProgram(MACHINE_COMMAND, args);
}

// Written in the short HKLM form; the messages checked below show that the command spells the root
// out in full as HKEY_LOCAL_MACHINE.
constexpr const char* kSessionManager = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// Each int is cut to its low eight bits, so values above 255 would wrap. The table below passes
// only byte values.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

class MachineCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 64 KiB file of zeros that serves as the C: volume image. It must exist, because create
    // fails with status 1 when a drive image is missing.
    vhtest::WriteFileBytes(Path("c.img"), std::string(65536, '\0'));
    // An ordinary folder to be mounted as a folder drive by the tests that ask for D:.
    fs::create_directory(Path("data"));
  }

  // Path("") ends with a directory separator, because appending an empty path to a
  // std::filesystem::path adds one. The refusal table relies on this when it replaces "T/".
  std::string Path(const std::string& name) const { return (temp_.path() / name).string(); }

  // A new machine "m", made by the command.
  std::string NewMachine() {
    // Only C: is given. Create adds the A: folder inside the machine itself, as the first test
    // shows.
    CommandResult r = RunMachineCommand({"create", Path("m"), "--drive", "C:=" + Path("c.img")});
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return Path("m");
  }

  std::string RegistryFile() const { return Path("m/registry.reg"); }

  vhtest::TempFolder temp_;
};

// The options use several spellings: "--drive=d=PATH" with "=" and a lowercase letter, next to
// "--drive C:=PATH". Both must end up as drives.
TEST_F(MachineCommand, CreateMakesTheMachineItsOptionsDescribe) {
  CommandResult r = RunMachineCommand({"create", Path("m"), "--os", "nt5", "--drive", "C:=" + Path("c.img"),
                                       "--drive=d=" + Path("data"), "--clock", "virtual", "--keyboard",
                                       "script:2s:Y", "--computer-name", "OFFICE-7", "--administrator", "no"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err, "");

  auto machine = vh::Machine::Open(Path("m"), vh::MachineAccess::ReadOnly);
  const vh::MachineConfig& config = machine->config();
  EXPECT_EQ(config.os, vh::OsFlavour::Nt5);
  EXPECT_EQ(config.clock, vh::ClockKind::Virtual);
  EXPECT_EQ(config.keyboard, vh::KeyboardKind::Script);
  EXPECT_EQ(config.keyScript, "2s:Y");
  EXPECT_EQ(config.computerName, "OFFICE-7");
  EXPECT_FALSE(config.administrator);
  // Three drives: C: and D: as given, plus the A: folder that create adds at m/a.
  ASSERT_EQ(config.drives.size(), 3u);
  EXPECT_EQ(config.FindDrive('A')->kind, vh::DriveKind::Folder);
  EXPECT_TRUE(fs::equivalent(config.FindDrive('A')->path, Path("m/a")));
  EXPECT_EQ(config.FindDrive('C')->kind, vh::DriveKind::Volume);
  EXPECT_TRUE(fs::equivalent(config.FindDrive('C')->path, Path("c.img")));
  EXPECT_EQ(config.FindDrive('D')->kind, vh::DriveKind::Folder);
  EXPECT_TRUE(fs::equivalent(config.FindDrive('D')->path, Path("data")));
  // A freshly created registry already holds this key and the Session Manager value read below.
  EXPECT_NE(machine->registry().FindKey(u"SYSTEM\\MountedDevices"), nullptr);

  r = RunMachineCommand({"reg", Path("m"), "get", kSessionManager, "BootExecute"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "REG_MULTI_SZ autocheck autochk *\n");
}

// One registry value to write with "reg set". name "@" stands for the key's default value. type
// and data are passed word for word, and storedType and stored are what registry.reg must hold
// afterwards.
struct TypedValue {
  const char* name;
  const char* type;
  const char* data;
  const char* shown;  // what get prints
  std::uint32_t storedType;
  std::vector<std::uint8_t> stored;
};

// Shows how data text is turned into stored bytes. The type name is matched without regard to
// case. A literal backslash-zero separates the strings of a REG_MULTI_SZ, and an empty list is
// stored as one UTF-16 terminator of two zero bytes. A DWORD may be given in decimal, but it
// prints in hex: 31 prints as 0x1f. A QWORD is stored little-endian, so 0x100000002 becomes 02 00
// 00 00 01 00 00 00. Binary data is given either as comma-separated bytes or as hex pairs.
// "hex(0)" stores type REG_NONE.
const TypedValue kTypedValues[] = {
    {"String", "REG_SZ", R"(C:\Program Files "x")", R"(REG_SZ C:\Program Files "x")", REG_SZ,
     vh::StringData(uR"(C:\Program Files "x")")},
    {"Unicode", "REG_SZ", "\u03a9 \U0001F600", "REG_SZ \u03a9 \U0001F600", REG_SZ,
     vh::StringData(u"\u03a9 \U0001F600")},
    {"@", "REG_SZ", "default", "REG_SZ default", REG_SZ, vh::StringData(u"default")},
    {"Expand", "reg_expand_sz", "%SystemRoot%\\x", "REG_EXPAND_SZ %SystemRoot%\\x", REG_EXPAND_SZ,
     vh::StringData(u"%SystemRoot%\\x")},
    {"List", "REG_MULTI_SZ", R"(autocheck autochk *\0EarlyNtfs C:)",
     R"(REG_MULTI_SZ autocheck autochk *\0EarlyNtfs C:)", REG_MULTI_SZ,
     vh::MultiStringData({u"autocheck autochk *", u"EarlyNtfs C:"})},
    {"Empty list", "REG_MULTI_SZ", "", "REG_MULTI_SZ ", REG_MULTI_SZ, Bytes({0, 0})},
    {"Decimal", "REG_DWORD", "31", "REG_DWORD 0x1f", REG_DWORD, Bytes({31, 0, 0, 0})},
    {"Hex", "REG_DWORD", "0xFFFFFFFF", "REG_DWORD 0xffffffff", REG_DWORD, Bytes({0xff, 0xff, 0xff, 0xff})},
    {"Quad", "REG_QWORD", "0x100000002", "REG_QWORD 0x100000002", REG_QWORD, Bytes({2, 0, 0, 0, 1, 0, 0, 0})},
    {"Commas", "REG_BINARY", "01,2,ff", "REG_BINARY 0102ff", REG_BINARY, Bytes({1, 2, 0xff})},
    {"Pairs", "REG_BINARY", "DEADbeef", "REG_BINARY deadbeef", REG_BINARY, Bytes({0xde, 0xad, 0xbe, 0xef})},
    {"No data", "REG_BINARY", "", "REG_BINARY ", REG_BINARY, {}},
    {"Other type", "hex(0)", "0a0b", "hex(0) 0a0b", REG_NONE, Bytes({0x0a, 0x0b})},
};

TEST_F(MachineCommand, SetValuesReadBackThroughGetAndTheFile) {
  std::string m = NewMachine();
  for (const auto& v : kTypedValues) {
    // Each set runs as its own process, so every value must survive a save and a reload of
    // registry.reg.
    CommandResult r = RunMachineCommand({"reg", m, "set", "HKLM\\SOFTWARE\\Test", v.name, v.type, v.data});
    ASSERT_EQ(r.exitStatus, 0) << v.name << ": " << r.err;
    // The key is given in lowercase and without the root, so get must match key names regardless
    // of case and assume HKLM.
    r = RunMachineCommand({"reg", m, "get", "software\\test", v.name});
    EXPECT_EQ(r.exitStatus, 0) << v.name << ": " << r.err;
    EXPECT_EQ(r.out, std::string(v.shown) + "\n") << v.name;
  }
  // A set with only a key creates that key and any missing keys on the way to it, here Sub and
  // Deeper.
  ASSERT_EQ(RunMachineCommand({"reg", m, "set", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Sub\\Deeper"}).exitStatus, 0);

  // The file is read directly with the registry parser, so the check does not depend on the
  // command's own get.
  vh::RegistryStore hive = vh::RegistryStore::Parse(vhtest::ReadFileBytes(RegistryFile()), RegistryFile());
  const vh::RegKey* key = hive.FindKey(u"SOFTWARE\\Test");
  ASSERT_NE(key, nullptr);
  for (const auto& v : kTypedValues) {
    const vh::RegValue* stored =
        key->FindValue(std::string(v.name) == "@" ? std::u16string() : vh::Utf8ToUtf16(v.name));
    ASSERT_NE(stored, nullptr) << v.name;
    EXPECT_EQ(stored->type, v.storedType) << v.name;
    EXPECT_EQ(stored->data, v.stored) << v.name;
  }
  EXPECT_NE(hive.FindKey(u"SOFTWARE\\Test\\Sub\\Deeper"), nullptr);

  // With no value name, get lists the whole key in .reg text form.
  CommandResult listing = RunMachineCommand({"reg", m, "get", "SOFTWARE\\Test"});
  EXPECT_EQ(listing.exitStatus, 0) << listing.err;
  EXPECT_NE(listing.out.find("\n@=\"default\"\n"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("\n\"Decimal\"=dword:0000001f\n"), std::string::npos) << listing.out;
  // The list is written as hex(7) bytes. Its first UTF-16 unit is 'a' (0x61) followed by a zero
  // byte.
  EXPECT_NE(listing.out.find("\n\"List\"=hex(7):61,00,"), std::string::npos) << listing.out;
  // The listing ends with the direct subkey written with a trailing backslash. The last six
  // characters are exactly "\nSub\\\n", so the listing stops there and Deeper is not shown.
  EXPECT_EQ(listing.out.substr(listing.out.size() - 6), "\nSub\\\n");
}

TEST_F(MachineCommand, DeleteRemovesAValueOrAKeyWithItsSubkeys) {
  std::string m = NewMachine();
  ASSERT_EQ(RunMachineCommand({"reg", m, "set", "SOFTWARE\\Test", "Keep", "REG_SZ", "k"}).exitStatus, 0);
  ASSERT_EQ(RunMachineCommand({"reg", m, "set", "SOFTWARE\\Test", "Drop", "REG_DWORD", "1"}).exitStatus, 0);
  // An empty value name sets the default value of Sub. This makes Sub a subkey that holds data of
  // its own.
  ASSERT_EQ(RunMachineCommand({"reg", m, "set", "SOFTWARE\\Test\\Sub", "", "REG_SZ", "s"}).exitStatus, 0);

  // The name is given in lowercase and still removes "Drop".
  CommandResult r = RunMachineCommand({"reg", m, "delete", "SOFTWARE\\Test", "drop"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  r = RunMachineCommand({"reg", m, "get", "SOFTWARE\\Test", "Drop"});
  // A missing value is a failure found at run time (status 1), not a usage error.
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "machine: HKEY_LOCAL_MACHINE\\SOFTWARE\\Test has no value 'Drop'\n");
  EXPECT_EQ(RunMachineCommand({"reg", m, "get", "SOFTWARE\\Test", "Keep"}).out, "REG_SZ k\n");

  // The key is deleted along with Sub, and the key is again named without regard to case.
  r = RunMachineCommand({"reg", m, "delete", "HKLM\\software\\test"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  r = RunMachineCommand({"reg", m, "get", "SOFTWARE\\Test\\Sub"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "machine: no key HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Sub\n");

  vh::RegistryStore hive = vh::RegistryStore::Parse(vhtest::ReadFileBytes(RegistryFile()), RegistryFile());
  EXPECT_EQ(hive.FindKey(u"SOFTWARE\\Test"), nullptr);
  // A key created with the machine must still be there, so the delete took only the Test subtree.
  EXPECT_NE(hive.FindKey(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"), nullptr);
}

// One call that the command must refuse: its arguments, its exit status and part of the error
// message.
struct Refusal {
  std::vector<std::string> args;  // "M" stands for the machine folder, "T/" for the test folder
  int status;
  const char* message;  // part of the one line on standard error
};

// Status 2 is for wrong usage, meaning arguments that cannot be parsed or checked on their own.
// Status 1 is for problems found on disk: a missing image, an existing machine, a missing key or
// value, or a name that cannot be stored.
const Refusal kRefusals[] = {
    {{"frob"}, 2, "not expected: frob"},
    {{"create", "T/new", "--drive", "1:=x"}, 2, "'1:' is not a drive letter"},
    {{"create", "T/new", "--drive", "C:"}, 2, "--drive takes X:=PATH"},
    {{"create", "T/new", "--drive", "C:=T/c.img", "--drive", "c:=T/data"}, 2, "drive C: is given twice"},
    {{"create", "T/new", "--drive", "C:=T/missing.img"}, 1, "drive C: "},
    {{"create", "T/new", "--os", "nt6"}, 2, "--os is nt4 or nt5"},
    {{"create", "T/new", "--computer-name", "TOO-LONG-A-NAME-X"}, 2, "--computer-name is 1 to 15 characters"},
    {{"create", "T/new", "--computer-name", "A B"}, 2, "--computer-name is 1 to 15 characters"},
    {{"create", "T/new", "--administrator", "maybe"}, 2, "--administrator: maybe not in {yes,no}"},
    {{"create", "T/new", "--clock"}, 2, "--clock: 1 required TEXT missing"},
    {{"create", "T/new", "--colour", "blue"}, 2, "not expected: blue --colour"},
    {{"create", "M"}, 1, "already holds a machine"},
    {{"create"}, 2, "DIR is required"},
    {{"reg", "T/missing", "get", "HKLM"}, 1, "does not exist"},
    {{"reg", "T/data", "get", "HKLM"}, 1, "is not a machine folder"},
    {{"reg", "M", "get", "HKLM\\SOFTWARE\\Nothing"}, 1, "no key HKEY_LOCAL_MACHINE\\SOFTWARE\\Nothing"},
    {{"reg", "M", "get", "SOFTWARE", "Nothing"}, 1, "HKEY_LOCAL_MACHINE\\SOFTWARE has no value 'Nothing'"},
    {{"reg", "M", "get", "SOFTWARE", "@"}, 1, "HKEY_LOCAL_MACHINE\\SOFTWARE has no default value"},
    {{"reg", "M", "frob", "SOFTWARE"}, 2, "unknown reg action 'frob'"},
    {{"reg", "M", "set", "SOFTWARE\\T", "v"}, 2, "reg set takes KEY [VALUE TYPE DATA]"},
    {{"reg", "M", "set", "SOFTWARE\\T", "v", "REG_WORD", "1"}, 2, "unknown value type 'REG_WORD'"},
    {{"reg", "M", "set", "SOFTWARE\\T", "v", "REG_DWORD", "4294967296"}, 2, "bad REG_DWORD data '4294967296'"},
    {{"reg", "M", "set", "SOFTWARE\\T", "v", "REG_DWORD", "12abc"}, 2, "bad REG_DWORD data '12abc'"},
    {{"reg", "M", "set", "SOFTWARE\\T", "v", "REG_DWORD", "-1"}, 2, "bad REG_DWORD data '-1'"},
    {{"reg", "M", "set", "SOFTWARE\\T", "v", "REG_BINARY", "0102f"}, 2, "bad REG_BINARY data '0102f'"},
    {{"reg", "M", "set", "SOFTWARE\\T", "v", "REG_BINARY", "01,,02"}, 2, "bad REG_BINARY data '01,,02'"},
    {{"reg", "M", "set", "SOFTWARE\\T", "v", "REG_MULTI_SZ", "a\\0\\0b"}, 2, "bad REG_MULTI_SZ data"},
    {{"reg", "M", "set", "SOFTWARE\\T", "two\nlines", "REG_SZ", "x"}, 1, "holds a line break"},
    {{"reg", "M", "delete", "SOFTWARE\\Nothing"}, 1, "no key HKEY_LOCAL_MACHINE\\SOFTWARE\\Nothing"},
    {{"reg", "M", "delete", "SOFTWARE", "Nothing"}, 1, "has no value 'Nothing'"},
    {{"reg", "M", "delete", "HKLM"}, 1, "the root key HKEY_LOCAL_MACHINE cannot be deleted"},
};

TEST_F(MachineCommand, BadInputIsRefusedWithOneLineAndNothingChanges) {
  std::string m = NewMachine();
  // Taken before any refusal runs and compared at the end, so no refused call may rewrite the
  // registry file.
  const std::string hiveBefore = vhtest::ReadFileBytes(RegistryFile());
  for (const auto& refusal : kRefusals) {
    std::vector<std::string> args;
    for (const auto& a : refusal.args) {
      if (a == "M") {
        args.push_back(m);
      } else {
        // The search goes on behind each replacement: the folder's own path may hold "T/".
        std::string word = a;
        const std::string folder = Path("");
        // After each replacement the search restarts past the inserted folder path, so any "T/"
        // inside that path is not replaced again.
        for (std::size_t at = 0; (at = word.find("T/", at)) != std::string::npos; at += folder.size()) {
          word.replace(at, 2, folder);
        }
        args.push_back(word);
      }
    }
    CommandResult r = RunMachineCommand(args);
    // Names the failing case in messages by its first two arguments, with T/ already replaced.
    std::string shown = refusal.args.empty() ? "" : refusal.args[0] + " " + (args.size() > 1 ? args[1] : "");
    EXPECT_EQ(r.exitStatus, refusal.status) << shown << ": " << r.err;
    EXPECT_EQ(r.out, "") << shown;
    // rfind with position 0 tests a prefix: the error must begin with "machine: ".
    EXPECT_EQ(r.err.rfind("machine: ", 0), 0u) << shown << ": " << r.err;
    // The only line break is the last character, so the error is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << ": " << r.err;
    EXPECT_NE(r.err.find(refusal.message), std::string::npos) << shown << ": " << r.err;
    // No refused create may leave its target folder behind, including the one whose drive image
    // was missing.
    EXPECT_FALSE(fs::exists(Path("new"))) << shown;
  }
  EXPECT_EQ(vhtest::ReadFileBytes(RegistryFile()), hiveBefore);
}

TEST_F(MachineCommand, MalformedMachineFilesAreNamedWithTheirLine) {
  struct Case {
    const char* file;
    std::string text;
    const char* message;
  };
  // A key 50,000 levels deep, which the parser must refuse with a message instead of descending
  // into it.
  std::string deepKey = "[HKEY_LOCAL_MACHINE";
  for (int level = 0; level < 50000; ++level) deepKey += "\\k";
  const Case cases[] = {
      {"registry.reg", "Windows Registry Editor Version 5.00\n\n" + deepKey + "]\n",
       "registry.reg line 3: key nested 50000 levels deep; the registry allows 512"},
      {"registry.reg", "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:xyz\n",
       "registry.reg line 4: bad dword value 'xyz'"},
      {"registry.reg", "REGEDIT5\n", "registry.reg line 1: not a registry file"},
      {"machine.ini", "[machine]\nos = nt9\n", "machine.ini line 2: os is nt4 or nt5"},
  };
  std::string m = NewMachine();
  for (const auto& c : cases) {
    fs::path file = fs::path(m) / c.file;
    // The valid content is restored after each case, so each bad file is tested alone against an
    // otherwise sound machine.
    const std::string good = vhtest::ReadFileBytes(file);
    vhtest::WriteFileBytes(file, c.text);
    // Both a read and a write must fail while the machine loads, before any registry action is
    // taken.
    for (const char* action : {"get", "set"}) {
      CommandResult r = RunMachineCommand({"reg", m, action, "SOFTWARE"});
      EXPECT_EQ(r.exitStatus, 1) << action << " " << c.message;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // The failed command must leave the bad file exactly as it was written.
    EXPECT_EQ(vhtest::ReadFileBytes(file), c.text);
    vhtest::WriteFileBytes(file, good);
  }
}

TEST_F(MachineCommand, SecondWriterIsRefusedWhileReadersGoOn) {
  std::string m = NewMachine();
  {
    // Opened in this process and held until the block ends. While it is open, the command's
    // writing actions must be refused.
    auto writer = vh::Machine::Open(m, vh::MachineAccess::ReadWrite);
    for (const char* action : {"set", "delete"}) {
      CommandResult r = RunMachineCommand({"reg", m, action, "SOFTWARE\\Microsoft"});
      EXPECT_EQ(r.exitStatus, 1) << action;
      EXPECT_NE(r.err.find("is in use: another program holds it for writing"), std::string::npos) << r.err;
    }
    // A reader is not blocked by the writer.
    CommandResult r = RunMachineCommand({"reg", m, "get", kSessionManager, "BootExecute"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
  }
  // The writer was released at the end of the block, so a write now goes through.
  CommandResult r = RunMachineCommand({"reg", m, "set", "SOFTWARE\\After", "v", "REG_DWORD", "7"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
}

TEST_F(MachineCommand, HelpShowsUsage) {
  // help prints the usage to standard output and exits with 0.
  CommandResult help = RunMachineCommand({"help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("machine create DIR"), std::string::npos);
  EXPECT_NE(help.out.find("machine reg DIR set KEY [VALUE TYPE DATA]"), std::string::npos);

  // With no arguments at all, the same usage text goes to standard error, with status 2.
  CommandResult bare = RunMachineCommand({});
  EXPECT_EQ(bare.exitStatus, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, help.out);
}

}  // namespace
