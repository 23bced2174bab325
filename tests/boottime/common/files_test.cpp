/*
 * Tests the file calls against the test machine's drives. A: is backed by a host folder reached
 * through machine_.folder_a(). C: is backed by a disk image, opened as the volume device \\.\C:.
 * Open wraps CreateFile with read-write access, normal attributes and no sharing unless told
 * otherwise. Put and Get write and read host files in the A: folder directly, so each test can
 * prepare or inspect a file apart from the runtime.
 */
#include <cstring>
#include <filesystem>

#include "runtime_fixture.h"

namespace {

using vhtest::ReadFileBytes;
using vhtest::WriteFileBytes;
using vhtest::RuntimeTest;

class Files : public RuntimeTest {
 protected:
  HANDLE Open(const char16_t* name, DWORD disposition, DWORD access = GENERIC_READ | GENERIC_WRITE,
              DWORD flags = FILE_ATTRIBUTE_NORMAL, DWORD share = 0) {
    return CreateFile(name, access, share, nullptr, disposition, flags, nullptr);
  }
  void Put(const std::string& name, const std::string& bytes) {
    WriteFileBytes(machine_.folder_a() / name, bytes);
  }
  std::string Get(const std::string& name) { return ReadFileBytes(machine_.folder_a() / name); }
};

TEST_F(Files, DispositionsOnAFolderDrive) {
  struct Case {
    const char* title;
    bool exists;
    DWORD disposition;
    bool opens;
    std::string content;  // afterwards
  };
  const Case cases[] = {
      {"create new, absent", false, CREATE_NEW, true, ""},
      {"create new, present", true, CREATE_NEW, false, "old"},
      {"create always, present", true, CREATE_ALWAYS, true, ""},
      {"open existing, absent", false, OPEN_EXISTING, false, "(absent)"},
      {"open existing, present", true, OPEN_EXISTING, true, "old"},
      {"open always, absent", false, OPEN_ALWAYS, true, ""},
      {"open always, present", true, OPEN_ALWAYS, true, "old"},
      {"truncate existing, present", true, TRUNCATE_EXISTING, true, ""},
      {"truncate existing, absent", false, TRUNCATE_EXISTING, false, "(absent)"},
  };
  for (const auto& c : cases) {
    // Each case starts clean: the file is removed, then recreated with "old" only when the case
    // needs it.
    std::filesystem::remove(machine_.folder_a() / "f.dat");
    if (c.exists) Put("f.dat", "old");
    HANDLE h = Open(u"A:\\f.dat", c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.title;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // "(absent)" marks a file that is not there afterwards, so a failed open that must not create
    // the file can be told apart from one that leaves it empty.
    std::string content = std::filesystem::exists(machine_.folder_a() / "f.dat") ? Get("f.dat") : "(absent)";
    EXPECT_EQ(content, c.content) << c.title;
  }
}

TEST_F(Files, NamesAreCaseInsensitiveAndStayInsideTheDrive) {
  Put("Report.TXT", "x");
  HANDLE h = Open(u"a:\\REPORT.txt", OPEN_EXISTING, GENERIC_READ);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // .. may not climb out of the drive's folder to the machine's own files.
  EXPECT_EQ(Open(u"A:\\..\\registry.reg", OPEN_EXISTING, GENERIC_READ), INVALID_HANDLE_VALUE);
  // Unknown drive letters and missing folders fail rather than being created.
  EXPECT_EQ(Open(u"Q:\\x", CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(u"A:\\missing\\x", CREATE_ALWAYS), INVALID_HANDLE_VALUE);
}

TEST_F(Files, WritesWithoutOffsetAppendAndOffsetsAreExplicit) {
  HANDLE h = Open(u"A:\\f.dat", CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &done, nullptr));
  ASSERT_TRUE(WriteFile(h, " world", 6, &done, nullptr));
  // Writes without an OVERLAPPED go to the end of the file, so " world" follows "hello"; done
  // reports only the last write.
  EXPECT_EQ(done, 6u);
  OVERLAPPED at{};
  at.Offset = 1;
  // An explicit offset overwrites in place: the 'e' at offset 1 becomes 'E'.
  ASSERT_TRUE(WriteFile(h, "E", 1, &done, &at));
  char buffer[16] = {};
  at.Offset = 6;
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, &at));
  // The read asks for 16 bytes, but only five remain from offset 6.
  EXPECT_EQ(std::string(buffer, done), "world");
  at.Offset = 100;
  // Reading from offset 100 of the 11-byte file fails.
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &done, &at));
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);
  EXPECT_EQ(Get("f.dat"), "hEllo world");
}

TEST_F(Files, ExclusiveOpenRefusesASecondOpen) {
  HANDLE first = Open(u"A:\\f.dat", CREATE_ALWAYS);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  // The first handle was opened with no sharing, so even an open that shares everything is
  // refused.
  EXPECT_EQ(Open(u"A:\\f.dat", OPEN_EXISTING, GENERIC_READ, 0, FILE_SHARE_READ | FILE_SHARE_WRITE),
            INVALID_HANDLE_VALUE);
  // Deletion is refused while a handle is open; after the close it works once, and a second delete
  // finds nothing.
  EXPECT_FALSE(DeleteFile(u"A:\\f.dat"));
  CloseHandle(first);
  EXPECT_TRUE(DeleteFile(u"A:\\f.dat"));
  EXPECT_FALSE(DeleteFile(u"A:\\f.dat"));
  EXPECT_FALSE(std::filesystem::exists(machine_.folder_a() / "f.dat"));
}

TEST_F(Files, DeleteOnCloseAndBackupSemanticsOpenFolders) {
  std::filesystem::create_directory(machine_.folder_a() / "dir");
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and read access; write access is refused.
  HANDLE dir = Open(u"A:\\dir", OPEN_EXISTING, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
  EXPECT_NE(dir, INVALID_HANDLE_VALUE);
  CloseHandle(dir);
  EXPECT_EQ(Open(u"A:\\dir", OPEN_EXISTING, GENERIC_WRITE), INVALID_HANDLE_VALUE);
  HANDLE temp = Open(u"A:\\temp.dat", CREATE_ALWAYS, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE);
  // The delete-on-close file exists while the handle is open and is gone once the handle closes.
  EXPECT_TRUE(std::filesystem::exists(machine_.folder_a() / "temp.dat"));
  CloseHandle(temp);
  EXPECT_FALSE(std::filesystem::exists(machine_.folder_a() / "temp.dat"));
}

TEST_F(Files, VolumeDeviceReadsAndWritesWholeSectors) {
  HANDLE volume = Open(u"\\\\.\\C:", OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE, 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  // Two 512-byte sectors, aligned to a sector.
  alignas(512) BYTE sector[1024];
  std::memset(sector, 0x7E, sizeof sector);
  OVERLAPPED at{};
  at.Offset = 4096;
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(volume, sector, 1024, &done, &at));
  EXPECT_EQ(done, 1024u);
  // Offsets and lengths that are not whole sectors are refused.
  at.Offset = 100;
  EXPECT_FALSE(WriteFile(volume, sector, 512, &done, &at));
  at.Offset = 0;
  EXPECT_FALSE(ReadFile(volume, sector, 100, &done, &at));
  // The volume never grows.
  at.Offset = static_cast<DWORD>(kImageBytes - 512);
  // The write starts inside the last sector but runs 512 bytes past the end, so it is refused
  // whole.
  EXPECT_FALSE(WriteFile(volume, sector, 1024, &done, &at));
  at.Offset = static_cast<DWORD>(kImageBytes);
  EXPECT_FALSE(ReadFile(volume, sector, 512, &done, &at));
  EXPECT_TRUE(FlushFileBuffers(volume));
  CloseHandle(volume);

  std::string image = ReadFileBytes(machine_.image('C'));
  ASSERT_EQ(image.size(), kImageBytes);
  EXPECT_EQ(image.substr(4096, 1024), std::string(1024, '\x7E'));
  // The sector just before offset 4096 is still zeros, so the write landed only where it was asked
  // to.
  EXPECT_EQ(image.substr(3584, 512), std::string(512, '\0'));
}

TEST_F(Files, UnbufferedVolumeNeedsAlignedBuffers) {
  HANDLE volume = Open(u"\\\\.\\C:", OPEN_EXISTING, GENERIC_READ, FILE_FLAG_NO_BUFFERING,
                       FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  // Static storage keeps the 8 KiB aligned buffer off the stack.
  alignas(4096) static BYTE buffer[8192];
  OVERLAPPED at{};
  DWORD done = 0;
  EXPECT_TRUE(ReadFile(volume, buffer, 4096, &done, &at));
  EXPECT_EQ(done, 4096u);
  // A buffer one byte off alignment is refused, even though the offset and length are whole
  // sectors.
  EXPECT_FALSE(ReadFile(volume, buffer + 1, 512, &done, &at));
  // Read access only: writes are refused.
  EXPECT_FALSE(WriteFile(volume, buffer, 512, &done, &at));
  CloseHandle(volume);
}

TEST_F(Files, FolderDrivesHaveNoVolumeDevice) {
  EXPECT_EQ(Open(u"\\\\.\\A:", OPEN_EXISTING, GENERIC_READ, 0, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  // A: is a folder drive and Z: is not a drive of the machine, so neither has a volume device.
  EXPECT_EQ(Open(u"\\\\.\\Z:", OPEN_EXISTING, GENERIC_READ, 0, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
}

TEST_F(Files, DeviceControlWithoutAFileSystemFails) {
  HANDLE volume = Open(u"\\\\.\\C:", OPEN_EXISTING, GENERIC_READ, 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  BYTE out[64];
  DWORD returned = 1234;
  EXPECT_FALSE(BRDeviceIoControl(volume, 0x9006F, nullptr, 0, out, sizeof out, &returned, nullptr));
  // The failed control leaves the returned count untouched.
  EXPECT_EQ(returned, 1234u);
  CloseHandle(volume);
  // The handle is already closed, so closing it again fails.
  EXPECT_FALSE(CloseHandle(volume));
}

}  // namespace
