/*
 * Creates machines in a temporary folder and opens them again. The checks cover the registry hive
 * and the folder drive A: that each OS flavour starts with, and that a refused Create leaves no
 * folder or config file. They also cover that read-write opens exclude one another within and
 * across processes while read-only opens go on, and that a saved registry change reaches the next
 * open.
 */
#include "machine/machine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "machine/machine_error.h"
#include "temp_folder.h"
#include "wintypes.h"

namespace {

namespace fs = std::filesystem;
using vh::Machine;
using vh::MachineAccess;
using vh::MachineError;

constexpr std::u16string_view kSessionManager = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

class MachineTest : public ::testing::Test {
 protected:
  fs::path Create(vh::OsFlavour os) {
    vh::MachineConfig config;
    config.os = os;
    // Each flavour gets its own folder, so both passes of one test can create machines side by
    // side.
    fs::path dir = temp_.path() / (os == vh::OsFlavour::Nt4 ? "nt4" : "nt5");
    Machine::Create(dir, config);
    return dir;
  }

  vhtest::TempFolder temp_;
};

TEST_F(MachineTest, NewMachineHasTheDefaultHiveAndFolderDriveA) {
  for (auto os : {vh::OsFlavour::Nt4, vh::OsFlavour::Nt5}) {
    fs::path dir = Create(os);
    auto machine = Machine::Open(dir, MachineAccess::ReadOnly);
    vh::RegistryStore& hive = machine->registry();

    const vh::RegKey* sm = hive.FindKey(kSessionManager);
    ASSERT_NE(sm, nullptr);
    ASSERT_NE(sm->FindValue(u"BootExecute"), nullptr);
    EXPECT_EQ(sm->FindValue(u"BootExecute")->type, REG_MULTI_SZ);
    // The default BootExecute is a multi-string holding exactly one entry.
    EXPECT_EQ(vh::MultiStringEntries(sm->FindValue(u"BootExecute")->data),
              std::vector<std::u16string>{u"autocheck autochk *"});
    const vh::RegKey* memory = hive.FindKey(std::u16string(kSessionManager) + u"\\Memory Management");
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(memory->FindValue(u"PagingFiles"), nullptr);
    EXPECT_EQ(memory->FindValue(u"PagingFiles")->type, REG_MULTI_SZ);
    // Two zero bytes are a single UTF-16 terminator: an empty multi-string.
    EXPECT_EQ(memory->FindValue(u"PagingFiles")->data, (std::vector<std::uint8_t>{0, 0}));
    // The MountedDevices key must exist for Nt5 and be absent for Nt4.
    EXPECT_EQ(hive.FindKey(u"SYSTEM\\MountedDevices") != nullptr, os == vh::OsFlavour::Nt5);

    EXPECT_EQ(machine->config().os, os);
    const vh::Drive* a = machine->config().FindDrive('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, vh::DriveKind::Folder);
    // equivalent compares the folders themselves, so a path spelled differently but naming dir/a
    // still passes.
    EXPECT_TRUE(fs::equivalent(a->path, dir / "a"));
  }
}

TEST_F(MachineTest, CreateRefusalsLeaveNothingBehind) {
  vh::MachineConfig missingImage;
  missingImage.drives.push_back(
      {'C', vh::DriveKind::Volume, (temp_.path() / "none.img").string(), vh::DriveType::Fixed, 512});
  // A volume drive whose image file does not exist makes Create throw, and the machine folder must
  // not be left behind.
  EXPECT_THROW(Machine::Create(temp_.path() / "m", missingImage), MachineError);
  EXPECT_FALSE(fs::exists(temp_.path() / "m"));

  fs::create_directory(temp_.path() / "full");
  vhtest::WriteFileBytes(temp_.path() / "full" / "file", "x");
  // A folder that already holds a file is refused, while the empty existing folder below is
  // accepted.
  EXPECT_THROW(Machine::Create(temp_.path() / "full", {}), MachineError);
  EXPECT_FALSE(fs::exists(temp_.path() / "full" / Machine::kConfigFile));

  fs::create_directory(temp_.path() / "empty");
  Machine::Create(temp_.path() / "empty", {});
  EXPECT_TRUE(fs::exists(temp_.path() / "empty" / Machine::kRegistryFile));
}

// Tries to open the machine for writing in a child process.
bool ChildMayOpenForWriting(const fs::path& dir) {
  // The child exits 0 only if Open returned; the opened machine is destroyed at the end of that
  // statement. _exit leaves the forked copy's atexit handlers and stdio buffers untouched.
  pid_t pid = ::fork();
  if (pid == 0) {
    try {
      Machine::Open(dir, MachineAccess::ReadWrite);
      ::_exit(0);
    } catch (const MachineError&) {
      ::_exit(1);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal counts as a refused open.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(MachineTest, OnlyOneWriterAtATimeWhileReadersGoOn) {
  fs::path dir = Create(vh::OsFlavour::Nt4);
  {
    auto writer = Machine::Open(dir, MachineAccess::ReadWrite);
    // A second read-write open is refused even within the same process, not only from the child
    // below.
    EXPECT_THROW(Machine::Open(dir, MachineAccess::ReadWrite), MachineError);
    EXPECT_FALSE(ChildMayOpenForWriting(dir));
    auto reader = Machine::Open(dir, MachineAccess::ReadOnly);
    EXPECT_NE(reader->registry().FindKey(kSessionManager), nullptr);
    // A read-only machine refuses to save its registry.
    EXPECT_THROW(reader->SaveRegistry(), MachineError);
  }
  // Destroying the writer at the end of the block frees the machine for writing, both for the
  // child and for this process.
  EXPECT_TRUE(ChildMayOpenForWriting(dir));
  EXPECT_NO_THROW(Machine::Open(dir, MachineAccess::ReadWrite));
}

TEST_F(MachineTest, SavedChangeIsSeenByTheNextOpen) {
  fs::path dir = Create(vh::OsFlavour::Nt4);
  {
    auto writer = Machine::Open(dir, MachineAccess::ReadWrite);
    writer->registry().CreateKey(u"SOFTWARE\\Varnholt").SetValue(u"PathName", REG_SZ, vh::StringData(u"C:\\perf"));
    writer->SaveRegistry();
  }
  auto reader = Machine::Open(dir, MachineAccess::ReadOnly);
  const vh::RegKey* key = reader->registry().FindKey(u"SOFTWARE\\Varnholt");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(vh::StringText(key->FindValue(u"PathName")->data), u"C:\\perf");
  // Saving leaves no temporary copy of the registry file beside it.
  EXPECT_FALSE(fs::exists(dir / (std::string(Machine::kRegistryFile) + ".tmp")));
}

}  // namespace
