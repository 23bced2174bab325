// Files on an NTFS volume drive through the native calls: opening with every
// disposition, creating with attributes, writing, reading, deleting. Every
// change is read back through libntfs-3g and the volume checked by ntfsfix.
#include <gtest/gtest.h>

#include <string>

#include "ntfs_reference.h"
#include "ntfs_test_drive.h"

namespace vhtest::ntfsdriver {
namespace {

constexpr ImageShape kShape{16, 1024};
constexpr ACCESS_MASK kReadWrite = GENERIC_READ | GENERIC_WRITE;
// This is the status expected when a handle's file has been deleted and its record reused.
constexpr NTSTATUS kStatusFileInvalid = NtStatus(0xC0000098u);

// The destructor checks the volume after every test, so each test's changes must leave a
// consistent volume. The shape parameter lets NtfsFullVolume ask for a smaller drive.
class NtfsFiles : public ::testing::Test {
 protected:
  explicit NtfsFiles(ImageShape shape = kShape) : drive_(shape) {}
  ~NtfsFiles() override { EXPECT_TRUE(VolumeIsConsistent(image())); }

  const std::string& image() const { return drive_.image(); }
  // Each call builds a new reference, so it sees the image as it is at that moment. An absent file
  // reads as "(absent)".
  std::string Content(const std::string& path) const {
    return vhtest::NtfsReference(image()).ReadFile(path).value_or("(absent)");
  }

  NtfsDrive drive_;
};

// The paging-file pattern of the program: 64-byte blocks of one word.
std::string Block() {
  std::string block;
  for (int i = 0; i < 8; ++i) block += "Iamaduck";
  return block;
}

TEST_F(NtfsFiles, CreatedFileWithItsAttributesAndWritesReadBackThroughTheLibrary) {
  HANDLE file = nullptr;
  ULONG_PTR information = 0;
  // FILE_OVERWRITE_IF on an absent name creates the file, so the information reports FILE_CREATED.
  ASSERT_EQ(OpenFile(u"pagefile.sys", kReadWrite, FILE_OVERWRITE_IF, file,
                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0, &information),
            STATUS_SUCCESS);
  EXPECT_EQ(information, FILE_CREATED);
  const std::string block = Block();
  std::string expected;
  // 300 blocks make 19200 bytes. The first 150 go to offsets 0 through 9536, and the rest are
  // appended at the end of the file. Because both halves lie back to back, expected is simply the
  // blocks in order.
  for (int i = 0; i < 300; ++i) {
    // Half at explicit offsets, half at the end of the file.
    ULONG_PTR done = 0;
    ASSERT_EQ(WriteAt(file, i < 150 ? i * 64 : FILE_WRITE_TO_END_OF_FILE, block, &done), STATUS_SUCCESS);
    EXPECT_EQ(done, 64u);
    expected += block;
  }
  IO_STATUS_BLOCK iosb{};
  EXPECT_EQ(NtFlushBuffersFile(file, &iosb), STATUS_SUCCESS);
  std::string back;
  // Offset 100 spans two blocks: bytes 36 to 63 of block 1 and bytes 0 to 35 of block 2.
  EXPECT_EQ(ReadAt(file, 100, 64, back), STATUS_SUCCESS);
  EXPECT_EQ(back, expected.substr(100, 64));
  EXPECT_EQ(NtClose(file), STATUS_SUCCESS);

  EXPECT_EQ(Content("pagefile.sys"), expected);
  const vhtest::NtfsReference reference(image());
  // The stored attributes carry ARCHIVE besides the two asked for.
  EXPECT_EQ(reference.FileAttributes(reference.RecordOf("pagefile.sys")),
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(NtfsFiles, DispositionsOnAbsentAndPresentFiles) {
  // Each case starts from f.dat either absent or holding "old". The information value is preset to
  // 99 so that a value left unset shows.
  for (const auto& c : vhtest::kDispositionCases) {
    SCOPED_TRACE(c.title);
    if (vhtest::NtfsReference(image()).ReadFile("f.dat")) vhtest::DeleteNtfsFile(image(), "f.dat");
    if (c.exists) vhtest::AppendNtfsFile(image(), "f.dat", "old");
    HANDLE file = nullptr;
    ULONG_PTR information = 99;
    EXPECT_EQ(OpenFile(u"f.dat", kReadWrite, c.disposition, file, FILE_ATTRIBUTE_NORMAL, 0, &information), c.status);
    // A failed open yields no handle to close and no information to check.
    if (!NtError(c.status)) {
      EXPECT_EQ(information, c.information);
      NtClose(file);
    }
    EXPECT_EQ(Content("f.dat"), c.content);
  }
}

TEST_F(NtfsFiles, NamesAreFoundWithoutRegardToCaseAndPathsMustExist) {
  vhtest::MakeNtfsFolder(image(), "Docs");
  vhtest::AppendNtfsFile(image(), "Docs/Zudozeze.dat", "marker");
  vhtest::AppendNtfsFile(image(), "plain.txt", "plain");
  struct Case {
    const char16_t* name;
    ULONG disposition;
    NTSTATUS status;
  };
  // Lookups ignore case in every component. A missing last component gives "name not found", while
  // a missing directory, or a file used as one, gives "path not found", for creates as well as
  // opens.
  const Case cases[] = {
      {u"DOCS\\zudozeze.DAT", FILE_OPEN, STATUS_SUCCESS},
      {u"docs\\Zudozeze.dat", FILE_OPEN, STATUS_SUCCESS},
      {u"docs\\missing.dat", FILE_OPEN, STATUS_OBJECT_NAME_NOT_FOUND},
      {u"nodir\\missing.dat", FILE_OPEN, STATUS_OBJECT_PATH_NOT_FOUND},
      {u"nodir\\new.dat", FILE_CREATE, STATUS_OBJECT_PATH_NOT_FOUND},
      {u"plain.txt\\new.dat", FILE_CREATE, STATUS_OBJECT_PATH_NOT_FOUND},
      {u"$MFT", FILE_OPEN, STATUS_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    HANDLE file = nullptr;
    EXPECT_EQ(OpenFile(c.name, GENERIC_READ, c.disposition, file), c.status);
    if (!NtError(c.status)) {
      std::string bytes;
      // Both successful cases open Docs/Zudozeze.dat, whose 6 bytes are all a 100-byte read
      // returns.
      EXPECT_EQ(ReadAt(file, 0, 100, bytes), STATUS_SUCCESS);
      EXPECT_EQ(bytes, "marker");
      NtClose(file);
    }
  }
  // The refused create left no file behind.
  EXPECT_EQ(Content("nodir/new.dat"), "(absent)");
}

TEST_F(NtfsFiles, ReadsStopAtTheEndOfTheData) {
  vhtest::AppendNtfsFile(image(), "data.bin", std::string(5000, 'd') + "tail");
  HANDLE file = nullptr;
  ASSERT_EQ(OpenFile(u"data.bin", GENERIC_READ, FILE_OPEN, file), STATUS_SUCCESS);
  std::string bytes;
  // From offset 4998 only two 'd's and "tail" remain, which is 6 of the 100 bytes asked.
  EXPECT_EQ(ReadAt(file, 4998, 100, bytes), STATUS_SUCCESS);
  EXPECT_EQ(bytes, "ddtail");
  // Offset 5004 is the file's size, so no data remains to read. An offset far beyond it fails the
  // same way.
  EXPECT_EQ(ReadAt(file, 5004, 100, bytes), STATUS_END_OF_FILE);
  EXPECT_EQ(ReadAt(file, 90000, 100, bytes), STATUS_END_OF_FILE);
  // The handle was opened for reading only.
  EXPECT_EQ(WriteAt(file, 0, "no"), STATUS_ACCESS_DENIED);
  NtClose(file);
  EXPECT_EQ(Content("data.bin"), std::string(5000, 'd') + "tail");
}

TEST_F(NtfsFiles, DeletingNamesAsTheSystemAllows) {
  vhtest::AppendNtfsFile(image(), "gone.dat", std::string(20000, 'g'));
  vhtest::AppendNtfsFile(image(), "locked.dat", "ro");
  vhtest::SetNtfsFileAttributes(image(), "locked.dat", FILE_ATTRIBUTE_READONLY);
  vhtest::MakeNtfsFolder(image(), "full");
  vhtest::AppendNtfsFile(image(), "full/inner.dat", "in");
  vhtest::MakeNtfsFolder(image(), "empty");
  struct Case {
    const char16_t* name;
    NTSTATUS status;
    const char* path;  // a file to look for afterwards
    bool present;
  };
  // The cases run in order. The second repeats the first's name, which is gone by then. A null
  // path skips the check afterwards.
  const Case cases[] = {
      {u"GONE.dat", STATUS_SUCCESS, "gone.dat", false},
      {u"gone.dat", STATUS_OBJECT_NAME_NOT_FOUND, "gone.dat", false},
      {u"nodir\\gone.dat", STATUS_OBJECT_PATH_NOT_FOUND, nullptr, false},
      {u"locked.dat", STATUS_CANNOT_DELETE, "locked.dat", true},
      {u"full", STATUS_DIRECTORY_NOT_EMPTY, "full/inner.dat", true},
      {u"empty", STATUS_SUCCESS, nullptr, false},
      {u"$MFT", STATUS_ACCESS_DENIED, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(DeleteName(c.name), c.status);
    if (c.path != nullptr) {
      EXPECT_EQ(vhtest::NtfsReference(image()).ReadFile(c.path).has_value(), c.present);
    }
  }
}

TEST_F(NtfsFiles, HiddenSystemAndReadOnlyFilesAreProtected) {
  vhtest::AppendNtfsFile(image(), "hidden.sys", "old");
  vhtest::SetNtfsFileAttributes(image(), "hidden.sys", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  vhtest::AppendNtfsFile(image(), "readonly.txt", "keep");
  vhtest::SetNtfsFileAttributes(image(), "readonly.txt", FILE_ATTRIBUTE_READONLY);
  struct Case {
    const char* title;
    const char16_t* name;
    ACCESS_MASK access;
    ULONG disposition;
    ULONG attributes;
    NTSTATUS status;
  };
  // The order matters: every refused case comes before the last case, which replaces hidden.sys
  // with an empty file. A file that is both hidden and system can be replaced only by a request
  // asking for both attributes.
  const Case cases[] = {
      {"replace hidden without asking for it", u"hidden.sys", kReadWrite, FILE_OVERWRITE_IF, FILE_ATTRIBUTE_NORMAL,
       STATUS_ACCESS_DENIED},
      {"replace hidden asking for hidden only", u"hidden.sys", kReadWrite, FILE_OVERWRITE_IF, FILE_ATTRIBUTE_HIDDEN,
       STATUS_ACCESS_DENIED},
      {"open read-only for writing", u"readonly.txt", kReadWrite, FILE_OPEN, FILE_ATTRIBUTE_NORMAL,
       STATUS_ACCESS_DENIED},
      {"replace read-only", u"readonly.txt", kReadWrite, FILE_OVERWRITE, FILE_ATTRIBUTE_NORMAL, STATUS_ACCESS_DENIED},
      {"open read-only for reading", u"readonly.txt", GENERIC_READ, FILE_OPEN, FILE_ATTRIBUTE_NORMAL, STATUS_SUCCESS},
      {"replace hidden asking for both", u"hidden.sys", kReadWrite, FILE_OVERWRITE_IF,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, STATUS_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    HANDLE file = nullptr;
    EXPECT_EQ(OpenFile(c.name, c.access, c.disposition, file, c.attributes), c.status);
    if (!NtError(c.status)) NtClose(file);
  }
  EXPECT_EQ(Content("readonly.txt"), "keep");
  // The successful overwrite left hidden.sys empty.
  EXPECT_EQ(Content("hidden.sys"), "");
}

TEST_F(NtfsFiles, AHandleWhoseFileWasDeletedIsNoLongerValid) {
  vhtest::AppendNtfsFile(image(), "Zudozeze.dat", "");
  HANDLE file = nullptr;
  ASSERT_EQ(OpenFile(u"zudozeze.dat", kReadWrite, FILE_OPEN, file), STATUS_SUCCESS);
  // The name is deleted through another spelling while the handle is still open.
  ASSERT_EQ(DeleteName(u"ZUDOZEZE.DAT"), STATUS_SUCCESS);
  vhtest::AppendNtfsFile(image(), "other.dat", "takes the freed record");
  std::string bytes;
  EXPECT_EQ(ReadAt(file, 0, 10, bytes), kStatusFileInvalid);
  // The late write must land nowhere, so other.dat keeps its own bytes.
  EXPECT_EQ(WriteAt(file, 0, "late"), kStatusFileInvalid);
  NtClose(file);
  EXPECT_FALSE(vhtest::NtfsReference(image()).ReadFile("Zudozeze.dat").has_value());
  EXPECT_EQ(Content("other.dat"), "takes the freed record");
}

TEST_F(NtfsFiles, DeleteOnCloseRemovesTheFileAtItsClose) {
  HANDLE file = nullptr;
  ASSERT_EQ(OpenFile(u"scratch.tmp", kReadWrite, FILE_CREATE, file, FILE_ATTRIBUTE_NORMAL, FILE_DELETE_ON_CLOSE),
            STATUS_SUCCESS);
  ASSERT_EQ(WriteAt(file, 0, std::string(10000, 's')), STATUS_SUCCESS);
  // The file stays visible to the library while its handle is open, and it is gone only after the
  // close.
  EXPECT_TRUE(vhtest::NtfsReference(image()).ReadFile("scratch.tmp").has_value());
  NtClose(file);
  EXPECT_FALSE(vhtest::NtfsReference(image()).ReadFile("scratch.tmp").has_value());
}

TEST_F(NtfsFiles, DirectoriesAreCreatedAndRefuseFileRequests) {
  HANDLE dir = nullptr;
  ASSERT_EQ(OpenFile(u"newdir", GENERIC_READ, FILE_CREATE, dir, FILE_ATTRIBUTE_NORMAL, FILE_DIRECTORY_FILE),
            STATUS_SUCCESS);
  std::string bytes;
  // A directory handle refuses data reads.
  EXPECT_EQ(ReadAt(dir, 0, 10, bytes), STATUS_INVALID_DEVICE_REQUEST);
  NtClose(dir);
  HANDLE file = nullptr;
  ASSERT_EQ(OpenFile(u"NEWDIR\\inside.txt", kReadWrite, FILE_CREATE, file), STATUS_SUCCESS);
  ASSERT_EQ(WriteAt(file, 0, "inside"), STATUS_SUCCESS);
  NtClose(file);
  EXPECT_EQ(Content("newdir/inside.txt"), "inside");
  // FILE_NON_DIRECTORY_FILE refuses a directory, and FILE_DIRECTORY_FILE refuses a file.
  EXPECT_EQ(OpenFile(u"newdir", GENERIC_READ, FILE_OPEN, dir, FILE_ATTRIBUTE_NORMAL, FILE_NON_DIRECTORY_FILE),
            STATUS_FILE_IS_A_DIRECTORY);
  EXPECT_EQ(OpenFile(u"newdir\\inside.txt", GENERIC_READ, FILE_OPEN, file, FILE_ATTRIBUTE_NORMAL, FILE_DIRECTORY_FILE),
            STATUS_NOT_A_DIRECTORY);
}

class NtfsFullVolume : public NtfsFiles {
 protected:
  // This is a smaller drive than kShape, so the disk fills within the loop below.
  NtfsFullVolume() : NtfsFiles({8, 512}) {}
};

TEST_F(NtfsFullVolume, AFullVolumeEndsTheWriteAndStaysConsistent) {
  vhtest::AppendNtfsFile(image(), "keep.dat", std::string(30000, 'k'));
  HANDLE file = nullptr;
  ASSERT_EQ(OpenFile(u"big.dat", kReadWrite, FILE_CREATE, file), STATUS_SUCCESS);
  const std::string chunk(1 << 20, 'b');
  NTSTATUS status = STATUS_SUCCESS;
  // Up to sixteen 1 MiB writes are made at the end of the file, and the loop stops at the first
  // error status.
  for (int i = 0; i < 16 && !NtError(status); ++i) status = WriteAt(file, FILE_WRITE_TO_END_OF_FILE, chunk);
  EXPECT_EQ(status, STATUS_DISK_FULL);
  NtClose(file);
  EXPECT_EQ(Content("keep.dat"), std::string(30000, 'k'));
  // The file can still be deleted after the disk filled, and the fixture's destructor then checks
  // the volume.
  EXPECT_EQ(DeleteName(u"big.dat"), STATUS_SUCCESS);
}

TEST_F(NtfsFiles, AVolumeTheLibraryWillNotWriteIsNeverWritten) {
  // A hibernated system's file: libntfs-3g reads such a volume but refuses to write it.
  vhtest::AppendNtfsFile(image(), "Zudozeze.dat", "marker");
  // The file is 4 + 8188 = 8192 bytes and begins with "hibr".
  vhtest::AppendNtfsFile(image(), "hiberfil.sys", "hibr" + std::string(8188, 'h'));
  const std::string before = ImageBytes(image());
  HANDLE file = nullptr;
  // Every request that would write is refused, including opening an existing file for writing.
  // Opening it for reading still works.
  EXPECT_EQ(OpenFile(u"new.dat", kReadWrite, FILE_CREATE, file), STATUS_MEDIA_WRITE_PROTECTED);
  EXPECT_EQ(OpenFile(u"Zudozeze.dat", kReadWrite, FILE_OPEN, file), STATUS_MEDIA_WRITE_PROTECTED);
  EXPECT_EQ(DeleteName(u"Zudozeze.dat"), STATUS_MEDIA_WRITE_PROTECTED);
  ASSERT_EQ(OpenFile(u"Zudozeze.dat", GENERIC_READ, FILE_OPEN, file), STATUS_SUCCESS);
  std::string bytes;
  EXPECT_EQ(ReadAt(file, 0, 100, bytes), STATUS_SUCCESS);
  EXPECT_EQ(bytes, "marker");
  NtClose(file);
  EXPECT_TRUE(FileHoldsBytes(image(), before));
}

}  // namespace
}  // namespace vhtest::ntfsdriver
