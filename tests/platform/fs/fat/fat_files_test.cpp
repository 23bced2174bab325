// Files on FAT16 and FAT32 volume drives through the native calls: every
// disposition, long and short names in the root and in folders, writes that
// span and grow cluster chains, deletes, and refusals. Every change is read
// back through mtools and every volume checked by fsck.fat -n.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fat_raw_damage.h"
#include "fat_test_drive.h"
#include "win32/files.h"

namespace vhtest::fatdriver {
namespace {

// Read and write together, the access most cases here open with; the read-only cases pass
// GENERIC_READ on its own.
constexpr ACCESS_MASK kReadWrite = GENERIC_READ | GENERIC_WRITE;

// Each UTF-16 unit is narrowed to one char, so this only suits the ASCII names these tests use in
// their trace messages.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Entries are compared whole, so a folder must be asked for as the tree lists it, with its
// trailing slash, as in "/Deep Folder/".
bool Lists(const std::vector<std::string>& tree, const std::string& path) {
  return std::find(tree.begin(), tree.end(), path) != tree.end();
}

// Runs once for each FatShape in kFatShapes, and each test gets a fresh drive built from that
// shape. The destructor checks the image after the test body, so a test that damages the image on
// purpose writes the sound bytes back before it returns.
class FatFiles : public ::testing::TestWithParam<FatShape> {
 protected:
  FatFiles() : drive_(GetParam()) {}
  // Runs after every test body, failed ones included, so every test's final image is checked by
  // fsck.
  ~FatFiles() override { EXPECT_TRUE(VolumeIsClean(image())); }

  const std::string& image() const { return drive_.image(); }
  // Reads through mtools, not through the driver; a missing file comes back as the string
  // "(absent)".
  std::string Content(const std::string& path) const { return FatContent(image(), path); }
  // Writes a new file through the driver and closes it.
  void Create(const std::u16string& name, const std::string& bytes) {
    HANDLE file = nullptr;
    // A failed ASSERT only returns from this helper, so callers wrap Create in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_EQ(OpenFile(name, kReadWrite, FILE_CREATE, file), STATUS_SUCCESS) << Narrow(name);
    // An empty content skips the write, so a zero-length file comes from the create alone.
    if (!bytes.empty()) {
      EXPECT_EQ(WriteAt(file, 0, bytes), STATUS_SUCCESS);
    }
    // The handle is closed before returning, so each caller reads the image through mtools with no
    // handle of this file still open.
    NtClose(file);
  }

  // Owns the attached drive and its image for the whole test; its destructor detaches the machine.
  FatDrive drive_;
};

TEST_P(FatFiles, DispositionsOnAbsentAndPresentFilesInTheRootAndInAFolder) {
  MakeFatFolder(image(), "Sub Folder");
  struct Place {
    std::u16string name;
    std::string path;
  };
  // The driver's path says "sub folder" while mtools made "Sub Folder", so the second place also
  // needs a lookup that ignores case.
  const Place places[] = {{u"F.DAT", "F.DAT"},
                          {u"sub folder\\A long file name.data", "Sub Folder/A long file name.data"}};
  for (const auto& place : places) {
    for (const auto& c : vhtest::kDispositionCases) {
      SCOPED_TRACE(place.path + ": " + c.title);
      // Each case starts from its own state: whatever the previous case left at this path is
      // removed through mtools first.
      if (Content(place.path) != "(absent)") DeleteFatFile(image(), place.path);
      // Several clusters of old data, so that replacing must free a chain.
      if (c.exists) PutFatFile(image(), place.path, std::string(3 * drive_.clusterBytes(), 'o'));
      // "old" in the table stands for the untouched three-cluster content; any other string is
      // compared as given with what mtools reads afterwards.
      const std::string expected = c.content == "old" ? std::string(3 * drive_.clusterBytes(), 'o') : c.content;
      HANDLE file = nullptr;
      // Preset to 99, so a call that never writes the information value fails the comparison
      // instead of matching a case that expects zero.
      ULONG_PTR information = 99;
      EXPECT_EQ(OpenFile(place.name, kReadWrite, c.disposition, file, FILE_ATTRIBUTE_NORMAL, 0, &information),
                c.status);
      // Only a successful open returns a handle and an information value; a failed one is judged
      // by its status and by the image alone.
      if (!NtError(c.status)) {
        EXPECT_EQ(information, c.information);
        NtClose(file);
      }
      EXPECT_EQ(Content(place.path), expected);
      // Checked after every case rather than once at the end, so the trace names the first case
      // that left the volume unclean.
      EXPECT_TRUE(VolumeIsClean(image()));
    }
  }
}

TEST_P(FatFiles, NewNamesAreTheLongAndShortNamesMtoolsShows) {
  struct Case {
    std::u16string name;     // asked for, below the root
    std::string path;        // as mtools lists it
    std::string shortEntry;  // the short name as mdir shows it in its first columns
  };
  // Names that fit 8.3 get no tail; longer or dotted names are cut to six characters plus "~1",
  // the second "A long file name" gets "~2" because "~1" is taken, and '+' and '=' become '_'.
  const Case cases[] = {
      {u"Zudozeze.dat", "/Zudozeze.dat", "ZUDOZEZE DAT"},
      {u"pagefile.sys", "/pagefile.sys", "pagefile sys"},
      {u"UPPER.TXT", "/UPPER.TXT", "UPPER    TXT"},
      {u"A long file name.txt", "/A long file name.txt", "ALONGF~1 TXT"},
      {u"A long file name 2.txt", "/A long file name 2.txt", "ALONGF~2 TXT"},
      {u"name.with.dots.txt", "/name.with.dots.txt", "NAMEWI~1 TXT"},
      {u"abcdefghijklmnopqrstuvwxyz", "/abcdefghijklmnopqrstuvwxyz", "ABCDEF~1"},
      {u"Deep Folder\\Inner file with a name of more than twenty-six characters.bin",
       "/Deep Folder/Inner file with a name of more than twenty-six characters.bin", "INNERF~1 BIN"},
      {u"deep folder\\x+y=z.c", "/Deep Folder/x+y=z.c", "X_Y_Z~1  C"},
  };
  HANDLE folder = nullptr;
  // The folder is made through the driver as "Deep Folder"; the last case asks for "deep folder",
  // so it is found whatever its case.
  ASSERT_EQ(OpenFile(u"Deep Folder", GENERIC_READ, FILE_CREATE, folder, FILE_ATTRIBUTE_NORMAL, FILE_DIRECTORY_FILE),
            STATUS_SUCCESS);
  NtClose(folder);
  // seed gives each case its own length and bytes: 100, 137, 174 and so on, up to 396 bytes for
  // the ninth case.
  int seed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string bytes = Pattern(100 + 37 * static_cast<std::size_t>(seed), seed);
    ++seed;
    ASSERT_NO_FATAL_FAILURE(Create(c.name, bytes));
    EXPECT_TRUE(Lists(ListFatTree(image()), c.path));
    // Drops the leading slash, since mtools content paths here are given without it.
    EXPECT_EQ(Content(c.path.substr(1)), bytes);
    // For "/Deep Folder/x+y=z.c" rfind gives 12, so substr(1, 11) is "Deep Folder"; for
    // "/UPPER.TXT" rfind gives 0, so the name is empty and the root is listed.
    const std::string folderName = c.path.substr(1, c.path.rfind('/') == 0 ? 0 : c.path.rfind('/') - 1);
    // Only checks that mdir's text holds the short entry somewhere in the folder listing.
    EXPECT_NE(FatFolderListing(image(), folderName).find(c.shortEntry), std::string::npos);
    // Found again by its name in another case.
    std::u16string upper = c.name;
    // Only ASCII letters change, by subtracting 32; '\\', '+', '=' and digits stay as they are.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char16_t ch) {
      return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch;
    });
    HANDLE file = nullptr;
    ASSERT_EQ(OpenFile(upper, GENERIC_READ, FILE_OPEN, file), STATUS_SUCCESS);
    std::string back;
    // 10000 bytes is more than the largest case, 396 bytes, so the whole file comes back in one
    // read.
    EXPECT_EQ(ReadAt(file, 0, 10000, back), STATUS_SUCCESS);
    EXPECT_EQ(back, bytes);
    NtClose(file);
  }
  EXPECT_TRUE(Lists(ListFatTree(image()), "/Deep Folder/"));
  // A long name is found by its short name as well.
  HANDLE file = nullptr;
  // The table gave "A long file name 2.txt" the alias "ALONGF~2", so this name must open that file
  // and not the first one.
  EXPECT_EQ(OpenFile(u"alongf~2.txt", GENERIC_READ, FILE_OPEN, file), STATUS_SUCCESS);
  NtClose(file);
}

TEST_P(FatFiles, WritesSpanningClustersGrowTheChainAndReadBackThroughMtools) {
  // The shape's cluster size in bytes, sectorsPerCluster times 512.
  const std::uint32_t cluster = drive_.clusterBytes();
  MakeFatFolder(image(), "Data");
  HANDLE file = nullptr;
  ASSERT_EQ(OpenFile(u"Data\\Growing file.bin", kReadWrite, FILE_CREATE, file), STATUS_SUCCESS);
  // model holds what the file must contain after each step; it is built in memory beside the real
  // writes.
  std::string model;
  struct Step {
    std::int64_t offset;  // FILE_WRITE_TO_END_OF_FILE appends
    std::size_t bytes;
  };
  const Step steps[] = {
      {0, cluster * 5 / 2},                             // over two clusters and a half
      {FILE_WRITE_TO_END_OF_FILE, cluster * 3 + 11},    // appended across the boundaries
      {cluster * 7 + 5, 100},                           // past the end: the gap reads as zeros
      {cluster, cluster * 2},                           // inside, over what was written
      {FILE_WRITE_TO_END_OF_FILE, 1},
  };
  int seed = 10;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.offset);
    const std::string bytes = Pattern(step.bytes, seed++);
    ULONG_PTR done = 0;
    ASSERT_EQ(WriteAt(file, step.offset, bytes, &done), STATUS_SUCCESS);
    // Every write must complete in full; a short write would break the model comparison below.
    EXPECT_EQ(done, bytes.size());
    // A negative offset is modelled as an append at the model's current end.
    const std::size_t at = step.offset < 0 ? model.size() : static_cast<std::size_t>(step.offset);
    // With 512-byte clusters the model is 2827 bytes after two steps; the third step writes at
    // 3589, so it grows to 3689 and bytes 2827 to 3588 stay zero.
    if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), '\0');
    model.replace(at, bytes.size(), bytes);
    // The whole file is compared through mtools after every step, not just once at the end.
    EXPECT_EQ(Content("Data/Growing file.bin"), model);
    EXPECT_TRUE(VolumeIsClean(image()));
  }
  std::string back;
  // Starts 3 bytes before the first cluster boundary and reads cluster+6 bytes, ending 3 bytes
  // past the second boundary.
  EXPECT_EQ(ReadAt(file, cluster - 3, cluster + 6, back), STATUS_SUCCESS);
  EXPECT_EQ(back, model.substr(cluster - 3, cluster + 6));
  // Asking for 100 bytes two before the end succeeds and returns only the last 2.
  EXPECT_EQ(ReadAt(file, static_cast<std::int64_t>(model.size()) - 2, 100, back), STATUS_SUCCESS);
  EXPECT_EQ(back, model.substr(model.size() - 2));
  // A read starting exactly at the end gets no bytes, only STATUS_END_OF_FILE.
  EXPECT_EQ(ReadAt(file, static_cast<std::int64_t>(model.size()), 100, back), STATUS_END_OF_FILE);
  IO_STATUS_BLOCK iosb{};
  EXPECT_EQ(NtFlushBuffersFile(file, &iosb), STATUS_SUCCESS);
  NtClose(file);
}

TEST_P(FatFiles, ASizeQueryKeepsThePositionAndWriteThroughFilesAreWritten) {
  HANDLE file = nullptr;
  // FILE_OVERWRITE_IF creates or replaces the file; FILE_WRITE_THROUGH is the option whose writes
  // must still show in the image at the end.
  ASSERT_EQ(OpenFile(u"pagefile.sys", kReadWrite, FILE_OVERWRITE_IF, file,
                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_WRITE_THROUGH),
            STATUS_SUCCESS);
  std::string block;
  // Eight copies of an 8-byte word make a 64-byte block, and 40 appends make 2560 bytes.
  for (int i = 0; i < 8; ++i) block += "Iamaduck";
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(WriteAt(file, FILE_WRITE_TO_END_OF_FILE, block), STATUS_SUCCESS);
    expected += block;
  }
  std::string first;
  // This read ends at offset 10, and the ReadFile below expects to go on from there after the size
  // query.
  ASSERT_EQ(ReadAt(file, 0, 10, first), STATUS_SUCCESS);
  // Preset to 7, so a call that leaves the high half unwritten fails the zero check.
  DWORD high = 7;
  // The low 32 bits hold the whole size, 2560, and the high half must be zero.
  EXPECT_EQ(GetFileSize(file, &high), expected.size());
  EXPECT_EQ(high, 0u);
  // A read at the file's position goes on where the last one ended.
  char next[6] = {};
  DWORD read = 0;
  // With no OVERLAPPED, ReadFile reads at the handle's current position, which is what this
  // checks.
  ASSERT_TRUE(ReadFile(file, next, sizeof next, &read, nullptr));
  EXPECT_EQ(std::string(next, read), expected.substr(10, 6));
  NtClose(file);
  // Read through mtools after the close, so the content has to be in the image itself.
  EXPECT_EQ(Content("pagefile.sys"), expected);
}

TEST_P(FatFiles, DeletesFreeEveryClusterAndMtoolsNoLongerListsTheName) {
  MakeFatFolder(image(), "Keep");
  PutFatFile(image(), "Keep/other.txt", "stays");
  // Taken before anything the cases delete is made; after all deletes it must match again exactly,
  // so every cluster given to the big file, the mtools file and the folder has to be freed.
  const std::uint64_t freeBefore = FatFreeBytes(image());
  // Nine clusters and one byte, so the chain has ten clusters.
  ASSERT_NO_FATAL_FAILURE(Create(u"Keep\\Big file to delete.bin", Pattern(drive_.clusterBytes() * 9 + 1, 3)));
  // Made by mtools rather than the driver, so deleting it exercises entries the driver did not
  // write.
  PutFatFile(image(), "Made by mtools.dat", Pattern(drive_.clusterBytes() * 4, 4));
  HANDLE folder = nullptr;
  ASSERT_EQ(OpenFile(u"Empty Folder", GENERIC_READ, FILE_CREATE, folder, FILE_ATTRIBUTE_NORMAL, FILE_DIRECTORY_FILE),
            STATUS_SUCCESS);
  NtClose(folder);
  EXPECT_LT(FatFreeBytes(image()), freeBefore);
  struct Case {
    const char16_t* name;
    NTSTATUS status;
    const char* listed;  // mtools's name of it
    bool stays;
  };
  // The second case repeats the first, so the name is already gone. "Keep" is refused because it
  // still holds other.txt, which is what its listed path names. "MADEBY~1.DAT" reaches the mtools
  // file through its short alias.
  const Case cases[] = {
      {u"keep\\big file to delete.bin", STATUS_SUCCESS, "/Keep/Big file to delete.bin", false},
      {u"keep\\big file to delete.bin", STATUS_OBJECT_NAME_NOT_FOUND, "/Keep/Big file to delete.bin", false},
      {u"nofolder\\x.bin", STATUS_OBJECT_PATH_NOT_FOUND, "/nofolder/x.bin", false},
      {u"Keep", STATUS_DIRECTORY_NOT_EMPTY, "/Keep/other.txt", true},
      {u"MADEBY~1.DAT", STATUS_SUCCESS, "/Made by mtools.dat", false},
      {u"empty folder", STATUS_SUCCESS, "/Empty Folder/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(DeleteName(c.name), c.status);
    // stays says whether the listed path must still be in mtools's tree after the case.
    EXPECT_EQ(Lists(ListFatTree(image()), c.listed), c.stays);
    EXPECT_TRUE(VolumeIsClean(image()));
  }
  // Equal only if every cluster taken since freeBefore was measured has been given back.
  EXPECT_EQ(FatFreeBytes(image()), freeBefore);
  EXPECT_EQ(Content("Keep/other.txt"), "stays");
}

TEST_P(FatFiles, DeleteOnCloseAndAHandleWhoseFileWasDeleted) {
  HANDLE scratch = nullptr;
  // With FILE_DELETE_ON_CLOSE the name stays listed while the handle is open and must be gone once
  // it closes.
  ASSERT_EQ(
      OpenFile(u"scratch file.tmp", kReadWrite, FILE_CREATE, scratch, FILE_ATTRIBUTE_NORMAL, FILE_DELETE_ON_CLOSE),
      STATUS_SUCCESS);
  // 10000 bytes gives the file clusters that the close must free.
  ASSERT_EQ(WriteAt(scratch, 0, std::string(10000, 's')), STATUS_SUCCESS);
  EXPECT_TRUE(Lists(ListFatTree(image()), "/scratch file.tmp"));
  NtClose(scratch);
  EXPECT_FALSE(Lists(ListFatTree(image()), "/scratch file.tmp"));

  PutFatFile(image(), "Zudozeze.dat", "marker");
  HANDLE marker = nullptr;
  // Opened by one spelling and deleted below by another, while this handle is still open.
  ASSERT_EQ(OpenFile(u"zudozeze.dat", kReadWrite, FILE_OPEN, marker), STATUS_SUCCESS);
  ASSERT_EQ(DeleteName(u"ZUDOZEZE.DAT"), STATUS_SUCCESS);
  std::string bytes;
  // The handle outlives its file, and both reads and writes through it then fail with
  // STATUS_FILE_INVALID.
  EXPECT_EQ(ReadAt(marker, 0, 10, bytes), STATUS_FILE_INVALID);
  EXPECT_EQ(WriteAt(marker, 0, "late"), STATUS_FILE_INVALID);
  NtClose(marker);
  // Closing the stale handle must not bring the file back.
  EXPECT_EQ(Content("Zudozeze.dat"), "(absent)");
}

TEST_P(FatFiles, RefusedRequestsLeaveTheImageAsItWas) {
  MakeFatFolder(image(), "Folder");
  PutFatFile(image(), "plain.txt", "plain");
  PutFatFile(image(), "readonly.txt", "keep");
  SetFatAttributes(image(), "readonly.txt", "+r");
  PutFatFile(image(), "hidden.sys", "old");
  SetFatAttributes(image(), "hidden.sys", "+h");
  // hidden.sys ends up both hidden and system.
  SetFatAttributes(image(), "hidden.sys", "+s");
  struct Case {
    const char* title;
    const char16_t* name;
    ACCESS_MASK access;
    ULONG disposition;
    ULONG options;
    ULONG attributes;
    NTSTATUS status;
  };
  // The hidden case asks for FILE_ATTRIBUTE_HIDDEN only, on a file that is also system, and is
  // refused. The null name stands for a 256-character name, one more than a long name may hold.
  const Case cases[] = {
      {"missing folder", u"nofolder\\new.dat", kReadWrite, FILE_CREATE, 0, 0, STATUS_OBJECT_PATH_NOT_FOUND},
      {"a file as a folder", u"plain.txt\\new.dat", kReadWrite, FILE_CREATE, 0, 0, STATUS_OBJECT_PATH_NOT_FOUND},
      {"missing file", u"Folder\\missing.dat", kReadWrite, FILE_OPEN, 0, 0, STATUS_OBJECT_NAME_NOT_FOUND},
      {"exists", u"PLAIN.TXT", kReadWrite, FILE_CREATE, 0, 0, STATUS_OBJECT_NAME_COLLISION},
      {"a folder as a file", u"folder", GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE, 0,
       STATUS_FILE_IS_A_DIRECTORY},
      {"a folder to write", u"folder", kReadWrite, FILE_OPEN, 0, 0, STATUS_FILE_IS_A_DIRECTORY},
      {"a folder to replace", u"folder", kReadWrite, FILE_OVERWRITE_IF, 0, 0, STATUS_FILE_IS_A_DIRECTORY},
      {"a file as a directory", u"plain.txt", GENERIC_READ, FILE_OPEN, FILE_DIRECTORY_FILE, 0, STATUS_NOT_A_DIRECTORY},
      {"read-only for writing", u"readonly.txt", kReadWrite, FILE_OPEN, 0, 0, STATUS_ACCESS_DENIED},
      {"read-only to replace", u"readonly.txt", kReadWrite, FILE_OVERWRITE, 0, 0, STATUS_ACCESS_DENIED},
      {"read-only deleted on close", u"readonly.txt", GENERIC_READ | DELETE, FILE_OPEN, FILE_DELETE_ON_CLOSE, 0,
       STATUS_CANNOT_DELETE},
      {"hidden replaced without asking for it", u"hidden.sys", kReadWrite, FILE_OVERWRITE_IF, 0, FILE_ATTRIBUTE_HIDDEN,
       STATUS_ACCESS_DENIED},
      {"a name with a trailing dot", u"name.", kReadWrite, FILE_CREATE, 0, 0, STATUS_OBJECT_NAME_INVALID},
      {"a name of 256 characters", nullptr, kReadWrite, FILE_CREATE, 0, 0, STATUS_OBJECT_NAME_INVALID},
      {"both file and directory", u"new.dat", kReadWrite, FILE_CREATE, FILE_DIRECTORY_FILE | FILE_NON_DIRECTORY_FILE, 0,
       STATUS_INVALID_PARAMETER},
  };
  // The snapshot is taken once the setup is done; every refused request must leave every byte of
  // the image the same.
  const std::string before = ImageBytes(image());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // A null name in the table builds the 256-character name as 256 'n's.
    const std::u16string name = c.name != nullptr ? std::u16string(c.name) : std::u16string(256, u'n');
    HANDLE file = nullptr;
    EXPECT_EQ(OpenFile(name, c.access, c.disposition, file, c.attributes, c.options), c.status);
    // Checked after each case, so the trace names the first request that changed the image.
    EXPECT_TRUE(FileHoldsBytes(image(), before));
  }
  // Deleting the read-only file by name is refused as well, and the image still matches.
  EXPECT_EQ(DeleteName(u"readonly.txt"), STATUS_CANNOT_DELETE);
  EXPECT_TRUE(FileHoldsBytes(image(), before));
}

TEST_P(FatFiles, DamagedChainsAndEntriesAreRefusedBeforeAnythingIsWritten) {
  const std::uint32_t cluster = drive_.clusterBytes();
  PutFatFile(image(), "LOOP.DAT", Pattern(cluster * 3, 1));
  PutFatFile(image(), "FAR.DAT", Pattern(cluster * 2, 2));
  PutFatFile(image(), "SHORT.DAT", Pattern(cluster * 3, 3));
  MakeFatFolder(image(), "LOOPDIR");
  PutFatFile(image(), "LOOPDIR/IN.TXT", "in");
  // The image before any damage, written back at the end of the test.
  const std::string sound = ImageBytes(image());
  const RawFat raw(image());
  const std::uint32_t loop = raw.FirstCluster("LOOP    DAT");
  raw.SetEntry(raw.Entry(raw.Entry(loop)), loop);  // the third cluster leads back to the first
  // Data clusters are numbered from 2, so the valid ones are 2 to clusterCount()+1 and this value
  // is one past the last.
  raw.SetFirstCluster("FAR     DAT", raw.clusterCount() + 2);
  const std::uint32_t cut = raw.FirstCluster("SHORT   DAT");
  // The end marker for this shape's width goes on the first cluster, so SHORT.DAT keeps a chain of
  // one cluster for three clusters' worth of bytes.
  raw.SetEntry(cut, GetParam().fatBits == 32 ? 0x0FFFFFFFu : 0xFFFFu);  // a chain too short for the size
  // A folder's short name is padded to 11 characters, with no extension.
  const std::uint32_t dir = raw.FirstCluster("LOOPDIR    ");
  // The folder's first cluster points to itself, so its chain never ends.
  raw.SetEntry(dir, dir);
  // Confirms fsck sees the damage, so the cases really run against a damaged image.
  ASSERT_FALSE(VolumeIsClean(image()));

  HANDLE opened = nullptr;
  // Opening the damaged files still succeeds; the cases below must find the damage when they read,
  // write, replace or delete.
  ASSERT_EQ(OpenFile(u"loop.dat", kReadWrite, FILE_OPEN, opened), STATUS_SUCCESS);
  HANDLE cutShort = nullptr;
  ASSERT_EQ(OpenFile(u"short.dat", kReadWrite, FILE_OPEN, cutShort), STATUS_SUCCESS);
  // Taken after the two opens, so each case is compared with the image exactly as the opens left
  // it.
  const std::string before = ImageBytes(image());
  struct Case {
    const char* title;
    std::function<NTSTATUS()> request;
  };
  // bytes and file are captured by reference by the lambdas below.
  std::string bytes;
  HANDLE file = nullptr;
  const Case cases[] = {
      {"read a loop", [&] { return ReadAt(opened, 0, 10, bytes); }},
      {"write into a loop", [&] { return WriteAt(opened, 0, "x"); }},
      {"append to a loop", [&] { return WriteAt(opened, FILE_WRITE_TO_END_OF_FILE, "x"); }},
      {"replace a loop", [&] { return OpenFile(u"loop.dat", kReadWrite, FILE_OVERWRITE, file); }},
      {"delete a loop", [&] { return DeleteName(u"LOOP.DAT"); }},
      {"open past the volume", [&] { return OpenFile(u"far.dat", GENERIC_READ, FILE_OPEN, file); }},
      {"delete past the volume", [&] { return DeleteName(u"far.dat"); }},
      {"read a short chain", [&] { return ReadAt(cutShort, 0, 10, bytes); }},
      {"append to a short chain", [&] { return WriteAt(cutShort, FILE_WRITE_TO_END_OF_FILE, "x"); }},
      {"create in a looping folder", [&] { return OpenFile(u"loopdir\\new.txt", kReadWrite, FILE_CREATE, file); }},
      {"open in a looping folder", [&] { return OpenFile(u"loopdir\\in.txt", GENERIC_READ, FILE_OPEN, file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Every request must end in STATUS_DISK_CORRUPT_ERROR and leave the image byte for byte as it
    // was.
    EXPECT_EQ(c.request(), STATUS_DISK_CORRUPT_ERROR);
    EXPECT_TRUE(FileHoldsBytes(image(), before));
  }
  NtClose(opened);
  NtClose(cutShort);
  WriteFileBytes(image(), sound);  // for the fixture's closing check
}

TEST_P(FatFiles, ADeletionThatWouldFreeClustersAnotherChainReachesIsRefused) {
  const std::uint32_t cluster = drive_.clusterBytes();
  PutFatFile(image(), "SHARED.DAT", Pattern(cluster * 3, 1));
  PutFatFile(image(), "INTO.DAT", Pattern(cluster * 3, 2));
  PutFatFile(image(), "ALIAS.DAT", Pattern(cluster * 3, 3));
  PutFatFile(image(), "APART.DAT", Pattern(cluster * 2, 4));
  const std::string sound = ImageBytes(image());
  const RawFat raw(image());
  const std::uint32_t shared = raw.FirstCluster("SHARED  DAT");
  std::uint32_t last = raw.FirstCluster("INTO    DAT");
  while (raw.Entry(last) < raw.clusterCount() + 2) last = raw.Entry(last);
  raw.SetEntry(last, raw.Entry(shared));                 // INTO's chain runs on into SHARED's second cluster
  raw.SetFirstCluster("ALIAS   DAT", raw.Entry(shared));  // ALIAS starts there too
  // The snapshot is taken after the damage; each refused delete must leave this damaged image
  // untouched.
  const std::string before = ImageBytes(image());
  for (const char16_t* name : {u"shared.dat", u"into.dat", u"alias.dat"}) {
    SCOPED_TRACE(Narrow(name));
    // All three chains reach SHARED's second cluster, so freeing any one of them would free
    // clusters the others still use.
    EXPECT_EQ(DeleteName(name), STATUS_DISK_CORRUPT_ERROR);
    EXPECT_TRUE(FileHoldsBytes(image(), before));
  }
  EXPECT_EQ(DeleteName(u"apart.dat"), STATUS_SUCCESS) << "its clusters are its own";
  // After the refused deletes SHARED.DAT still reads back whole through mtools.
  EXPECT_EQ(Content("SHARED.DAT"), Pattern(cluster * 3, 1));
  WriteFileBytes(image(), sound);  // for the fixture's closing check
}

// One instance per shape, each named by ShapeTestName, as in "Fat16_2048B".
INSTANTIATE_TEST_SUITE_P(Shapes, FatFiles, ::testing::ValuesIn(kFatShapes), ShapeTestName);

}  // namespace
}  // namespace vhtest::fatdriver
