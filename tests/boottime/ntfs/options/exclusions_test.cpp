// Which files are recorded as not to be moved, and the move permission
// that the record gives.
#include "options_fixture.h"
#include "text/utf.h"

namespace {

using vhtest::options::OptionsTest;

class Exclusions : public OptionsTest {
 protected:
  // Every test starts with room for 200 record numbers from AllocateMemory, and llMaxFrns is set
  // to match.
  explicit Exclusions(vh::MachineConfig config = {}) : OptionsTest(config) {
    EXPECT_TRUE(AllocateMemory(200 * sizeof(LONGLONG), &hExcludedFrns, &pExcludedFrns));
    llMaxFrns = 200;
  }
  // CheckExcluded works on globals, so the path and record number go into VolData first; bForce
  // records the file whatever its name.
  BOOL Check(const char16_t* path, LONGLONG frn, BOOL bForce = FALSE) {
    wcscpy(VolData.cFileName, path);
    VolData.FileRecordNumber = frn;
    return CheckExcluded(bForce);
  }
  // LegalToMove reads the record number from VolData and returns FALSE for one that is in the
  // list.
  bool Excluded(LONGLONG frn) {
    VolData.FileRecordNumber = frn;
    return LegalToMove() == FALSE;
  }
  // Copies patterns into the global table after those already there and turns user patterns on.
  void AddPatterns(std::initializer_list<const char16_t*> patterns) {
    for (const char16_t* pattern : patterns) wcscpy(pExcludes[lExcludes++], pattern);
    bExcludes = TRUE;
  }
};

struct BootFile {
  const char16_t* path;
  bool excluded;           // by the nine patterns
  bool excludedWithBoot;   // by the first four alone, with DFRGBOOT
};

class BuiltInPatterns : public Exclusions, public testing::WithParamInterface<BootFile> {};

// Each path is checked twice under different record numbers, so the second result shows what
// DFRGBOOT changes without the first entry counting.
TEST_P(BuiltInPatterns, ExcludeTheBootFiles) {
  EXPECT_TRUE(Check(GetParam().path, 100));
  EXPECT_EQ(Excluded(100), GetParam().excluded);
  bDfrgBoot = TRUE;
  EXPECT_TRUE(Check(GetParam().path, 101));
  EXPECT_EQ(Excluded(101), GetParam().excludedWithBoot);
}

// Per these cases the built-in patterns ignore letter case and match whole paths: BOOT.INI counts
// only in the root, NTOSKRNL.EXE only under WINNT\SYSTEM32, and bootsect.dos in any directory.
INSTANTIATE_TEST_SUITE_P(
    Exclusions, BuiltInPatterns,
    testing::Values(BootFile{u"C:\\BOOTSECT.DOS", true, true}, BootFile{u"D:\\OLD\\bootsect.dos", true, true},
                    BootFile{u"C:\\safeboot.fs", true, true}, BootFile{u"C:\\SAFEBOOT.CSV", true, true},
                    BootFile{u"C:\\safeboot.rsv", true, true}, BootFile{u"C:\\BOOT.INI", true, false},
                    BootFile{u"C:\\NTDETECT.COM", true, false}, BootFile{u"C:\\ntldr", true, false},
                    BootFile{u"C:\\NTBOOTDD.SYS", true, false},
                    BootFile{u"C:\\WINNT\\SYSTEM32\\NTOSKRNL.EXE", true, false},
                    BootFile{u"C:\\NTOSKRNL.EXE", false, false}, BootFile{u"C:\\DIR\\BOOT.INI", false, false},
                    BootFile{u"C:\\DATA\\REPORT.TXT", false, false}, BootFile{u"C:\\NTLDR.OLD", false, false}));

TEST_F(Exclusions, UserPatternsApplyOnlyWhenGiven) {
  AddPatterns({u"*.TMP", u"C:\\KEEP\\*", u""});
  // With bExcludes off the stored patterns are ignored, so A.TMP under record 10 is not listed,
  // though Check still succeeds.
  bExcludes = FALSE;
  EXPECT_TRUE(Check(u"C:\\A.TMP", 10));
  EXPECT_FALSE(Excluded(10));
  bExcludes = TRUE;
  EXPECT_TRUE(Check(u"C:\\A.TMP", 11));
  EXPECT_TRUE(Check(u"c:\\keep\\notes.txt", 12));
  EXPECT_TRUE(Check(u"C:\\OTHER\\NOTES.TXT", 13));
  EXPECT_TRUE(Excluded(11));
  EXPECT_TRUE(Excluded(12));
  EXPECT_FALSE(Excluded(13));
  // Only records 11 and 12 matched, so two numbers are used.
  EXPECT_EQ(llUsedFrns, 2);
}

TEST_F(Exclusions, ForcedFilesAreRecordedWhateverTheirName) {
  EXPECT_TRUE(Check(u"C:\\DATA\\REPORT.TXT", 77, TRUE));
  EXPECT_TRUE(Excluded(77));
  EXPECT_FALSE(Excluded(78));
}

// At level 3 matches are recorded silently; from level 4 each match is named on screen with LF and
// in the log with CRLF, while a forced file is recorded but not named.
TEST_F(Exclusions, ExcludedFilesAreNamedFromLevelFour) {
  OpenLog();
  AddPatterns({u"*.TMP"});
  testing::internal::CaptureStdout();
  lLogLevel = 3;
  Check(u"C:\\BOOT.INI", 20);
  Check(u"C:\\QUIET.TMP", 21);
  lLogLevel = 4;
  Check(u"C:\\BOOT.INI", 22);
  Check(u"C:\\LOUD.TMP", 23);
  Check(u"C:\\FORCED.TXT", 24, TRUE);
  const std::string lines = "\nExcluding C:\\BOOT.INI\n\nExcluding C:\\LOUD.TMP\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lines);
  EXPECT_EQ(LogText(), "\r\nExcluding C:\\BOOT.INI\r\n\r\nExcluding C:\\LOUD.TMP\r\n");
  // All five checks recorded a number: two at level 3 and three at level 4.
  EXPECT_EQ(llUsedFrns, 5);
}

// 401 numbers outgrow 200 and then 400, so the list grows twice to 600 entries and the handle's
// size follows; 999 and 1401, just outside the range, stay movable.
TEST_F(Exclusions, ListGrowsByTwoHundredAndKeepsItsNumbers) {
  for (LONGLONG frn = 1000; frn < 1000 + 401; ++frn) ASSERT_TRUE(Check(u"C:\\X", frn, TRUE));
  EXPECT_EQ(llUsedFrns, 401);
  EXPECT_EQ(llMaxFrns, 600);
  EXPECT_EQ(GlobalSize(hExcludedFrns), 600 * sizeof(LONGLONG));
  for (LONGLONG frn = 1000; frn < 1000 + 401; ++frn) ASSERT_TRUE(Excluded(frn)) << frn;
  EXPECT_FALSE(Excluded(999));
  EXPECT_FALSE(Excluded(1401));
}

// There is no duplicate check: the same number is appended twice.
TEST_F(Exclusions, SameFileMayBeRecordedTwice) {
  EXPECT_TRUE(Check(u"C:\\BOOT.INI", 5));
  EXPECT_TRUE(Check(u"C:\\BOOT.INI", 5));
  EXPECT_EQ(llUsedFrns, 2);
  EXPECT_TRUE(Excluded(5));
}

// A machine whose heap holds the first list but not a larger one as well.
vh::MachineConfig SmallHeap() {
  vh::MachineConfig config;
  config.heapLimit = 6000;
  return config;
}

class ExclusionsOnASmallHeap : public Exclusions {
 protected:
  ExclusionsOnASmallHeap() : Exclusions(SmallHeap()) {}
};

TEST_F(ExclusionsOnASmallHeap, ListThatCannotGrowStaysAsItWas) {
  OpenLog();
  for (LONGLONG frn = 0; frn < 200; ++frn) ASSERT_TRUE(Check(u"C:\\X", frn, TRUE));
  HANDLE hBefore = hExcludedFrns;
  // The 201st number needs the list to grow, which the heap refuses: Check returns FALSE and logs
  // the error, leaving the count, the limit, the handle and every recorded number as they were.
  EXPECT_FALSE(Check(u"C:\\X", 500, TRUE));
  EXPECT_EQ(llUsedFrns, 200);
  EXPECT_EQ(llMaxFrns, 200);
  EXPECT_EQ(hExcludedFrns, hBefore);
  for (LONGLONG frn = 0; frn < 200; ++frn) ASSERT_TRUE(Excluded(frn));
  EXPECT_FALSE(Excluded(500));
  EXPECT_NE(LogText().find("Error #EF at line "), std::string::npos);
}

// Unlike the Exclusions fixture, this test allocates no list before asking, and record 0 is
// movable.
TEST_F(OptionsTest, NothingIsExcludedBeforeTheListExists) {
  VolData.FileRecordNumber = 0;
  EXPECT_TRUE(LegalToMove());
}

}  // namespace
