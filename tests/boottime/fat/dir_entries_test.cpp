// Names of directory entries (long names before short ones) and the lookup
// of a named entry, on directory copies laid out entry by entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_fixture.h"
// After the fixture: the standard headers come before the runtime's string routines.
#include "FatDirEntries.h"

namespace {

using Entry = std::vector<std::uint8_t>;

// name11 must supply all 11 bytes, the base padded to 8 and then the extension to 3; every byte
// after the attributes stays zero.
Entry Short(const char* name11, std::uint8_t attributes = 0x20) {
  Entry e(32, 0);
  for (int i = 0; i < 11; ++i) e[i] = static_cast<std::uint8_t>(name11[i]);
  e[11] = attributes;
  return e;
}

// The long-name entry holding characters 13k.. of the name; last marks the end of the name.
Entry LongPart(const std::u16string& name, std::size_t k, bool last, std::uint8_t first = 0) {
  // The entry starts as all 0xFF, so character slots after a name's terminator read as padding;
  // the lines below then set the fixed fields.
  Entry e(32, 0xFF);
  // The sequence byte is part number k+1, with 0x40 on the part that holds the name's end; a
  // nonzero first replaces it, as the deleted-entry case does with 0xE5.
  e[0] = first != 0 ? first : static_cast<std::uint8_t>((k + 1) | (last ? 0x40 : 0));
  e[11] = 0x0F;
  e[12] = 0;
  e[13] = 0;
  e[26] = e[27] = 0;
  // These are the byte offsets of the part's 13 UTF-16 characters, each stored low byte first by
  // the two lines below.
  const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (std::size_t i = 0; i < 13; ++i) {
    const std::size_t at = 13 * k + i;
    // When the name ends inside this part, one zero terminator is written and the loop stops. A
    // name that fills its parts exactly, such as 13 characters, gets no terminator, because the
    // loop ends at i = 13 first.
    if (at > name.size()) break;
    const char16_t c = at < name.size() ? name[at] : 0;
    e[offsets[i]] = static_cast<std::uint8_t>(c);
    e[offsets[i] + 1] = static_cast<std::uint8_t>(c >> 8);
  }
  return e;
}

// The long-name entries of a name, as a directory holds them (the end of the name first).
std::vector<Entry> LongName(const std::u16string& name) {
  // The count rounds up to whole 13-character parts: "Program Files" (13) needs 1, and "A rather
  // long file name.text" (28) needs (28 + 12) / 13 = 3.
  const std::size_t parts = (name.size() + 12) / 13;
  std::vector<Entry> entries;
  // k counts down from parts - 1 to 0, so the part with the end flag comes first and part 0 sits
  // right before the short entry.
  for (std::size_t k = parts; k-- > 0;) entries.push_back(LongPart(name, k, k + 1 == parts));
  return entries;
}

class DirectoryCopy : public vhtest::RuntimeTest {
 protected:
  // A directory block of the entries, a terminating entry and a spare sector.
  HANDLE Copy(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> bytes;
    for (const Entry& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
    HANDLE hBlock = nullptr;
    BYTE* pBlock = nullptr;
    // The block holds the entries plus 32 bytes for the terminating entry and 512 for a spare
    // sector; only the entries' bytes are copied into it.
    EXPECT_TRUE(AllocateMemory(static_cast<DWORD>(bytes.size() + 32 + 512), &hBlock, &pBlock));
    std::copy(bytes.begin(), bytes.end(), pBlock);
    return hBlock;
  }

  std::u16string NameAt(HANDLE hBlock, std::size_t index) {
    const auto* base = static_cast<const BYTE*>(GlobalLock(hBlock));
    WCHAR name[kFatNameText];
    // GetUnicodeName is given the block's start as well as the entry, and the long-name cases
    // expect it to pick up the entries before this one.
    EXPECT_TRUE(GetUnicodeName(base, base + 32 * index, name));
    return name;
  }
};

TEST_F(DirectoryCopy, EntriesAreNamedByTheirLongNameOrElseTheirShortName) {
  struct Case {
    const char* title;
    std::vector<Entry> entries;
    std::u16string name;  // of the last entry
  };
  std::vector<Entry> programFiles = LongName(u"Program Files");
  programFiles.push_back(Short("PROGRA~1   ", 0x10));
  std::vector<Entry> thirteen = LongName(u"Exactly13Char");
  thirteen.push_back(Short("EXACTL~1   "));
  std::vector<Entry> twoParts = LongName(u"A rather long file name.text");
  twoParts.push_back(Short("ARATHE~1TEX"));
  // Its sequence byte is 0xE5, the deleted mark, so the long name must not pass to the short entry
  // that follows.
  std::vector<Entry> deletedLongName = {LongPart(u"Old", 0, true, 0xE5), Short("NEW     TXT")};
  const Case cases[] = {
      {"a long name", programFiles, u"Program Files"},
      {"a long name of exactly 13 characters", thirteen, u"Exactly13Char"},
      {"a long name in several entries", twoParts, u"A rather long file name.text"},
      {"base and extension", {Short("README  TXT")}, u"README.TXT"},
      {"no extension, no dot", {Short("MAKEFILE   ")}, u"MAKEFILE"},
      {"spaces inside are left out", {Short("A B     C D")}, u"AB.CD"},
      {"case is kept", {Short("lower   txt")}, u"lower.txt"},
      {"a deleted entry's long name is not lent", deletedLongName, u"NEW.TXT"},
      {"0xE5 inside the name", {Short("AB\xE5     TXT")}, u"AB~.TXT"},
  };
  for (const Case& c : cases) {
    HANDLE hBlock = Copy(c.entries);
    // The name is always read from the last entry, the short one that any long-name entries
    // precede.
    EXPECT_EQ(NameAt(hBlock, c.entries.size() - 1), c.name) << c.title;
    GlobalFree(hBlock);
  }
}

TEST_F(DirectoryCopy, LookupFindsTheFirstEntryOfTheNameInAnyCase) {
  std::vector<Entry> entries = {Short("VOLUME     ", 0x08), Short("DELETED TXT")};
  // Entry 1 is marked deleted by its first byte, and the lookup must skip it.
  entries[1][0] = 0xE5;
  for (const Entry& e : LongName(u"Program Files")) entries.push_back(e);
  entries.push_back(Short("PROGRA~1   ", 0x10));  // 3, after its one long-name entry
  entries.push_back(Short("NOTES   TXT"));        // 4
  entries.push_back(Short("notes   txt"));        // 5
  entries.push_back(Short("DOCS       ", 0x10));  // 6
  entries.push_back(Short("DOCS    TXT"));        // 7
  HANDLE hBlock = Copy(entries);
  struct Case {
    const char16_t* name;
    BOOL directoriesOnly;
    BOOL found;
    LONGLONG offset;
  };
  // Offsets are the byte positions of short entries. A long name is found at its short entry (3),
  // and a short name that has a long name is not found. Of two names differing only in case, the
  // first one wins (4, not 5). directoriesOnly skips files but keeps folders, and the volume label
  // is never found.
  const Case cases[] = {
      {u"program files", FALSE, TRUE, 32 * 3},
      {u"PROGRA~1", FALSE, FALSE, 0},
      {u"Notes.txt", FALSE, TRUE, 32 * 4},
      {u"notes.txt", TRUE, FALSE, 0},
      {u"docs", TRUE, TRUE, 32 * 6},
      {u"deleted.txt", FALSE, FALSE, 0},
      {u"VOLUME", FALSE, FALSE, 0},
      {u"docs.txt", FALSE, TRUE, 32 * 7},
      {u"program files", TRUE, TRUE, 32 * 3},
  };
  for (const Case& c : cases) {
    // The offset starts at -1, so a found entry has to set it.
    LONGLONG offset = -1;
    std::string name(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_EQ(LocateDirEntry(hBlock, c.name, c.directoriesOnly, &offset), c.found) << name;
    if (c.found) {
      EXPECT_EQ(offset, c.offset) << name;
    }
  }
  GlobalFree(hBlock);
}

}  // namespace
