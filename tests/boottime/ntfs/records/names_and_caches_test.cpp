// Names from hand-made file records, the path cache and the $Extend cache.
#include <string>

#include "RunOptions.h"
#include "ntfs_volume_fixture.h"
#include "record_builder.h"
#include "runtime_fixture.h"

namespace vhtest::ntfsrecords {
namespace {

// Runs with no volume: the record layer is reset and given 512-byte sectors and RecordBuilder's
// 1024-byte records, so hand-built records are read as records of that size.
class NamesAndCaches : public vhtest::RuntimeTest {
 protected:
  NamesAndCaches() {
    ResetRecordLayer();
    VolData.BytesPerSector = 512;
    VolData.BytesPerFRS = RecordBuilder::kBytes;
  }
  // Resets again, so path cache and $Extend state set here does not carry into the next test.
  ~NamesAndCaches() override { ResetRecordLayer(); }

  // The cache blocks as the volume's initialization allocates them.
  void AllocateCaches() {
    // Both blocks must exist before the initializers run, which fill them with empty slots; the
    // $Extend block holds kExtendFrns record numbers.
    ASSERT_TRUE(AllocateMemory(kPathCacheBlockBytes, &VolData.hPathCache, &VolData.pPathCache));
    ASSERT_TRUE(AllocateMemory(static_cast<DWORD>(kExtendFrns * sizeof(LONGLONG)), &VolData.hExtendFRNs,
                               &VolData.pExtendFRNs));
    InitializePathCache();
    InitializeExtendCache();
  }
};

// The name whose space is not DOS alone must win wherever it sits: NTFS alone, NTFS and DOS
// together (one name for both), or space 0 all count, and a DOS-only name is passed over. The
// parent, 40, comes from the FILE_NAME's parent reference.
TEST_F(NamesAndCaches, TheLongNameIsTakenWhicheverComesFirst) {
  struct Case {
    const char* title;
    UCHAR firstSpace;
    const char16_t* firstName;
    UCHAR secondSpace;
    const char16_t* secondName;
    const char16_t* expected;
  };
  const Case cases[] = {
      {"short first", FILE_NAME_DOS, u"REPORT~1.TXT", FILE_NAME_NTFS, u"report for march.txt", u"report for march.txt"},
      {"long first", FILE_NAME_NTFS, u"report for march.txt", FILE_NAME_DOS, u"REPORT~1.TXT", u"report for march.txt"},
      {"one name for both", FILE_NAME_NTFS | FILE_NAME_DOS, u"REPORT.TXT", FILE_NAME_DOS, u"OTHER.TXT", u"REPORT.TXT"},
      {"without a short form", 0, u"Report.txt", FILE_NAME_DOS, u"OTHER.TXT", u"Report.txt"},
  };
  for (const Case& c : cases) {
    RecordBuilder record;
    // A standard information attribute first, as real records have, so the names are never the
    // first attribute.
    record.Resident(kAttrStandardInformation, std::vector<std::uint8_t>(48, 0));
    record.Resident(kAttrFileName, RecordBuilder::FileName(40, c.firstName, c.firstSpace));
    record.Resident(kAttrFileName, RecordBuilder::FileName(40, c.secondName, c.secondSpace));
    WCHAR name[300] = {};
    LONGLONG parent = 0;
    ASSERT_TRUE(GetNameFromFileRecord(record.data(), name, &parent)) << c.title;
    EXPECT_EQ(std::u16string(name), c.expected) << c.title;
    EXPECT_EQ(parent, 40) << c.title;
  }
}

// Each record lacks a usable name: a DOS name only, an empty name, a value 2 bytes shorter than
// its name needs, a zero-length attribute before the name, or an attribute claiming 4096 bytes.
// Each must fail and leave parent at -7.
TEST_F(NamesAndCaches, RecordsWithoutAUsableNameAreRefusedWithAReport) {
  OpenLog();
  RecordBuilder shortOnly;
  shortOnly.Resident(kAttrFileName, RecordBuilder::FileName(5, u"REPORT~1.TXT", FILE_NAME_DOS));
  RecordBuilder empty;
  empty.Resident(kAttrFileName, RecordBuilder::FileName(5, u"", FILE_NAME_NTFS));
  RecordBuilder lengthBeyondValue;
  size_t offset = lengthBeyondValue.Resident(kAttrFileName, RecordBuilder::FileName(5, u"name", FILE_NAME_NTFS));
  lengthBeyondValue.At(offset)->Form.Resident.ValueLength -= 2;
  RecordBuilder zeroLengthAttribute;
  zeroLengthAttribute.Damaged(kAttrStandardInformation, 0);
  zeroLengthAttribute.Resident(kAttrFileName, RecordBuilder::FileName(5, u"name", FILE_NAME_NTFS));
  RecordBuilder attributeBeyondRecord;
  attributeBeyondRecord.Damaged(kAttrFileName, 4096);

  for (RecordBuilder* record : {&shortOnly, &empty, &lengthBeyondValue, &zeroLengthAttribute, &attributeBeyondRecord}) {
    WCHAR name[300] = {};
    LONGLONG parent = -7;
    EXPECT_FALSE(GetNameFromFileRecord(record->data(), name, &parent));
    EXPECT_EQ(parent, -7);
  }
  // At least one of these refusals must write an "Error #EF" report to the log.
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
  // A null record, buffer and parent must be refused too.
  EXPECT_FALSE(GetNameFromFileRecord(nullptr, nullptr, nullptr));
}

TEST_F(NamesAndCaches, TheCacheKeepsDirectoriesSortedAndCountsItsUse) {
  ASSERT_NO_FATAL_FAILURE(AllocateCaches());
  VolData.FileRecordNumber = 100;
  // Inserted out of order (70, 30, 50), the entries must sit sorted by record number with an empty
  // slot after them; each of the three inserts counts as a replacement.
  InsertDataIntoCache(70, 5, u"seventy");
  InsertDataIntoCache(30, 70, u"thirty");
  InsertDataIntoCache(50, 30, u"fifty");
  EXPECT_EQ(VolData.pPathCache[0].FileRecordNumber, 30);
  EXPECT_EQ(VolData.pPathCache[1].FileRecordNumber, 50);
  EXPECT_EQ(VolData.pPathCache[2].FileRecordNumber, 70);
  EXPECT_EQ(VolData.pPathCache[3].FileRecordNumber, kEmptyPathSlot);

  VolData.FileRecordNumber = 120;
  WCHAR name[300] = {};
  LONGLONG parent = 0;
  // A hit stamps LastUsed with the current FileRecordNumber, 120. Every lookup counts an access,
  // and only a found one a hit: two accesses, one hit.
  ASSERT_TRUE(PathDataInCache(50, name, &parent));
  EXPECT_EQ(std::u16string(name), u"fifty");
  EXPECT_EQ(parent, 30);
  EXPECT_EQ(VolData.pPathCache[1].LastUsed, 120);
  EXPECT_FALSE(PathDataInCache(60, name, &parent));
  EXPECT_EQ(VolData.llNumPathAccesses, 2);
  EXPECT_EQ(VolData.llNumPathHits, 1);
  EXPECT_EQ(VolData.llNumPathReplacements, 3);
  ReleasePathCache();
  // After release the slots no longer hold their path string handles.
  EXPECT_EQ(VolData.pPathCache[0].hPathString, nullptr);
}

TEST_F(NamesAndCaches, TheDirectoryAfterAFullCacheReplacesTheLeastRecentlyUsed) {
  ASSERT_NO_FATAL_FAILURE(AllocateCaches());
  // The inserts are stamped 1001 to 1256 by FileRecordNumber, directory 10 first.
  for (LONGLONG d = 1; d <= 256; ++d) {
    VolData.FileRecordNumber = 1000 + d;  // later files stamp later
    InsertDataIntoCache(d * 10, 5, u"directory");
  }
  // Directory 20 is used again, so directory 10 is the oldest.
  VolData.FileRecordNumber = 2000;
  WCHAR name[300] = {};
  LONGLONG parent = 0;
  ASSERT_TRUE(PathDataInCache(20, name, &parent));
  // With 20 restamped at 2000, directory 10 (stamp 1001) is the least recently used and gives way.
  // 256 inserts plus this one make 257 replacements, and 5000, the largest record number, sorts
  // into slot 255.
  InsertDataIntoCache(5000, 5, u"the 257th");
  EXPECT_EQ(VolData.llNumPathReplacements, 257);
  EXPECT_FALSE(PathDataInCache(10, name, &parent));
  ASSERT_TRUE(PathDataInCache(20, name, &parent));
  ASSERT_TRUE(PathDataInCache(5000, name, &parent));
  EXPECT_EQ(std::u16string(name), u"the 257th");
  EXPECT_EQ(VolData.pPathCache[255].FileRecordNumber, 5000);
}

TEST_F(NamesAndCaches, OnlyThirtyTwoFilesUnderExtendAreRecordedAndExcluded) {
  ASSERT_NO_FATAL_FAILURE(AllocateCaches());
  // Offers 33 records, 24 to 56; only the first 32 are kept and slot 32 stays empty.
  for (LONGLONG r = 24; r < 24 + 33; ++r) {
    VolData.FileRecordNumber = r;
    AddFRNToExtendCache();
  }
  for (size_t slot = 0; slot < 32; ++slot) EXPECT_EQ(VolData.pExtendFRNs[slot], 24 + static_cast<LONGLONG>(slot));
  EXPECT_EQ(VolData.pExtendFRNs[32], kEmptyExtendSlot);
  VolData.FileRecordNumber = 24 + 31;
  // 55 is recorded, so it may not move; 56 was not kept, so it may.
  EXPECT_FALSE(LegalToMove());
  VolData.FileRecordNumber = 24 + 32;
  EXPECT_TRUE(LegalToMove());
}

}  // namespace
}  // namespace vhtest::ntfsrecords
