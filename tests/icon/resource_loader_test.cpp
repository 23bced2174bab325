// The resource loader against sections the section writer lays out, inside
// ELF files made to order: lookups by type, name and language, enumeration,
// handles, and files and sections that are missing, foreign or damaged.
#include "resource_section.h"
#include "temp_folder.h"
#include "test_files.h"
#include "text/utf.h"
#include "win32/icons.h"
#include "win32/last_error.h"
#include "win32/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vhtest::icon {
namespace {

using vh::rc::Resource;
using vh::win32::ResourceKey;

// Id builds a numbered key and Name builds a named one.
ResourceKey Id(WORD id) { return {false, id, {}}; }
ResourceKey Name(const std::u16string& name) { return {true, 0, name}; }
// The bytes of the text, without a terminator.
std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// 0x0007 carries a primary language with no sublanguage. 0x0C07 has the same primary language as
// 0x0407, because the low 10 bits of both are 0x07.
constexpr WORD kGerman = 0x0407;
constexpr WORD kGermanNeutral = 0x0007;
constexpr WORD kAustrian = 0x0C07;
constexpr WORD kEnglishUs = 0x0409;
constexpr WORD kEnglishUk = 0x0809;
constexpr WORD kFrench = 0x040C;

// Each test writes ELF files into its own temporary folder. Every module opened through Open is
// recorded and freed in TearDown.
class Loader : public ::testing::Test {
 protected:
  void TearDown() override {
    for (HMODULE module : modules_) FreeLibrary(module);
  }

  // The counter gives each written file a new name, so modules that are already open keep their
  // own files.
  std::string WriteFile(const std::vector<BYTE>& bytes) {
    const std::string path = (dir_ / ("file" + std::to_string(files_++))).string();
    WriteBytes(path, bytes);
    return path;
  }

  HMODULE Open(const std::string& path) {
    HMODULE module = LoadLibraryExW(vh::Utf8ToUtf16(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module) modules_.push_back(module);
    return module;
  }

  // The ELF holds a one-byte .text section and the given .rsrc section. is64 selects a 64-bit or
  // 32-bit file.
  HMODULE OpenSection(const std::vector<BYTE>& section, bool is64 = true) {
    return Open(WriteFile(MakeElf({{".text", {0xC3}}, {".rsrc", section}}, is64)));
  }

  // The resource's bytes as a string, or "error N" when it is not found.
  static std::string Fetch(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    // The failure is turned into a string, so one EXPECT_EQ can compare the data and the error
    // alike.
    HRSRC found = FindResourceExW(module, type, name, language);
    if (!found) return "error " + std::to_string(GetLastError());
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
  }

  // Uses the same form as Fetch's failures.
  static std::string Error(DWORD code) { return "error " + std::to_string(code); }

  vhtest::TempFolder dir_;
  int files_ = 0;
  std::vector<HMODULE> modules_;
};

// Types, names and languages of every kind, in no particular order.
std::vector<Resource> MixedResources() {
  // Type 3 lists id 2 before id 1. One type is named, names repeat under several languages, and
  // one resource is empty. The section writer has to order all of these itself.
  return {
      {Id(3), Id(2), kEnglishUs, Bytes("icon two")},
      {Name(u"CONFIG"), Id(7), kEnglishUs, Bytes("config seven")},
      {Id(3), Id(1), kEnglishUs, Bytes("icon one")},
      {Name(u"CONFIG"), Name(u"SETUP"), kGerman, Bytes("setup german")},
      {Name(u"CONFIG"), Name(u"SETUP"), LANG_NEUTRAL, Bytes("setup neutral")},
      {Id(16), Id(1), kEnglishUs, Bytes("")},
      {Id(10), Name(u"UK"), kEnglishUk, Bytes("colour")},
      {Id(10), Name(u"GERMAN"), kGermanNeutral, Bytes("german neutral")},
      {Id(10), Name(u"GERMAN"), kGerman, Bytes("german")},
      {Id(10), Name(u"US"), kGerman, Bytes("german first")},
      {Id(10), Name(u"US"), kEnglishUs, Bytes("english")},
  };
}

TEST_F(Loader, FindsEachResourceByTypeNameAndLanguage) {
  HMODULE module = OpenSection(vh::rc::BuildResourceSection(MixedResources()));
  ASSERT_NE(module, nullptr);
  for (const Resource& r : MixedResources()) {
    // Numbered types are spelled "#N", which tests the hash form on every lookup.
    const std::u16string type = r.type.isName ? r.type.name : u"#" + vh::Utf8ToUtf16(std::to_string(r.type.id));
    LPCWSTR name = r.name.isName ? r.name.name.c_str() : MAKEINTRESOURCEW(r.name.id);
    EXPECT_EQ(Fetch(module, type.c_str(), name, r.language), std::string(r.data.begin(), r.data.end()));
  }
}

TEST_F(Loader, MatchesNamesWithoutRegardToCaseAndNumbersWrittenWithHash) {
  HMODULE module = OpenSection(vh::rc::BuildResourceSection(MixedResources()));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Fetch(module, u"config", u"Setup", kGerman), "setup german");
  EXPECT_EQ(Fetch(module, u"Config", u"#7", kEnglishUs), "config seven");
  EXPECT_EQ(Fetch(module, MAKEINTRESOURCEW(3), u"#2", kEnglishUs), "icon two");
  // "#x2" is not a valid number, so it is taken as a name that does not exist.
  EXPECT_EQ(Fetch(module, u"#3", u"#x2", kEnglishUs), Error(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(Loader, FallsBackBetweenLanguagesAsDocumented) {
  HMODULE module = OpenSection(vh::rc::BuildResourceSection(MixedResources()));
  ASSERT_NE(module, nullptr);
  struct Case {
    LPCWSTR type;
    LPCWSTR name;
    WORD language;
    std::string expected;
  };
  // French falls back to SETUP's neutral entry. A neutral request for US returns English even
  // though German was stored first. Austrian takes the primary-only 0x0007 entry. UK has one
  // entry, which a neutral request returns, but asking for English US is refused. A missing name
  // and a missing type give their own errors.
  const Case cases[] = {
      {u"CONFIG", u"SETUP", LANG_NEUTRAL, "setup neutral"},
      {u"CONFIG", u"SETUP", kGerman, "setup german"},
      {u"CONFIG", u"SETUP", kFrench, "setup neutral"},
      {MAKEINTRESOURCEW(10), u"US", LANG_NEUTRAL, "english"},
      {MAKEINTRESOURCEW(10), u"US", kEnglishUk, Error(ERROR_RESOURCE_LANG_NOT_FOUND)},
      {MAKEINTRESOURCEW(10), u"GERMAN", kAustrian, "german neutral"},
      {MAKEINTRESOURCEW(10), u"UK", LANG_NEUTRAL, "colour"},
      {MAKEINTRESOURCEW(10), u"UK", kEnglishUs, Error(ERROR_RESOURCE_LANG_NOT_FOUND)},
      {MAKEINTRESOURCEW(10), u"NONE", LANG_NEUTRAL, Error(ERROR_RESOURCE_NAME_NOT_FOUND)},
      {MAKEINTRESOURCEW(11), u"US", LANG_NEUTRAL, Error(ERROR_RESOURCE_TYPE_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fetch(module, c.type, c.name, c.language), c.expected)
        << vh::Utf16ToUtf8(c.name) << " in language " << c.language;
  }
}

TEST_F(Loader, EnumeratesNamedKeysFirstThenNumbersInOrder) {
  HMODULE module = OpenSection(vh::rc::BuildResourceSection(MixedResources()));
  ASSERT_NE(module, nullptr);
  std::vector<std::string> seen;
  auto param = reinterpret_cast<LONG_PTR>(&seen);
  // The vector's address travels through the LONG_PTR parameter, and the callbacks cast it back.
  ASSERT_TRUE(EnumResourceTypesW(
      module,
      [](HMODULE, LPWSTR type, LONG_PTR p) {
        // Numbered types are recorded as decimal text, so the expected lists can mix names and
        // numbers.
        reinterpret_cast<std::vector<std::string>*>(p)->push_back(
            IS_INTRESOURCE(type) ? std::to_string(reinterpret_cast<ULONG_PTR>(type)) : vh::Utf16ToUtf8(type));
        return TRUE;
      },
      param));
  // Named types come before numbered ones, and numbers ascend: CONFIG, then 3, 10, 16.
  EXPECT_EQ(seen, (std::vector<std::string>{"CONFIG", "3", "10", "16"}));

  seen.clear();
  ASSERT_TRUE(EnumResourceNamesW(
      module, MAKEINTRESOURCEW(10),
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p) {
        reinterpret_cast<std::vector<std::string>*>(p)->push_back(vh::Utf16ToUtf8(name));
        return TRUE;
      },
      param));
  EXPECT_EQ(seen, (std::vector<std::string>{"GERMAN", "UK", "US"}));

  std::vector<WORD> languages;
  ASSERT_TRUE(EnumResourceLanguagesW(
      module, MAKEINTRESOURCEW(10), u"us",
      [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR p) {
        reinterpret_cast<std::vector<WORD>*>(p)->push_back(language);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&languages)));
  // The name is matched without regard to case. Languages ascend: 0x0407 before 0x0409.
  EXPECT_EQ(languages, (std::vector<WORD>{kGerman, kEnglishUs}));
}

TEST_F(Loader, EnumerationStopsWhenTheCallbackSaysSo) {
  HMODULE module = OpenSection(vh::rc::BuildResourceSection(MixedResources()));
  ASSERT_NE(module, nullptr);
  int calls = 0;
  // The first callback returns FALSE, so enumeration stops after exactly one call and reports that
  // it was stopped.
  EXPECT_FALSE(EnumResourceTypesW(
      module,
      [](HMODULE, LPWSTR, LONG_PTR p) {
        ++*reinterpret_cast<int*>(p);
        return FALSE;
      },
      reinterpret_cast<LONG_PTR>(&calls)));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_ENUM_USER_STOP);
  EXPECT_EQ(calls, 1);
  // Type 99 is absent, so the call fails before any callback is needed, and a null callback is
  // never reached.
  EXPECT_FALSE(EnumResourceNamesW(module, MAKEINTRESOURCEW(99), nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST_F(Loader, ReadsThirtyTwoBitElfFiles) {
  HMODULE module = OpenSection(vh::rc::BuildResourceSection(MixedResources()), false);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Fetch(module, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(1), kEnglishUs), "icon one");
}

TEST_F(Loader, RefusesFilesThatAreMissingOrNoElfProgram) {
  const std::vector<BYTE> good = MakeElf({{".rsrc", vh::rc::BuildResourceSection(MixedResources())}});
  const ElfLayout layout = ElfLayoutOf(good);
  // Adding one header size to the table's start addresses the second section header, whose fields
  // are patched below as those of .rsrc.
  const std::size_t rsrcHeader = layout.sectionTable + layout.sectionHeaderSize;
  // Writes value little-endian over width bytes of a copy of the good file.
  auto patched = [&](std::size_t at, ULONGLONG value, std::size_t width) {
    std::vector<BYTE> bytes = good;
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
    return bytes;
  };
  std::vector<BYTE> bigEndian = good;
  // Byte 5 is the ELF data-encoding byte, where 2 means big-endian.
  bigEndian[5] = 2;
  struct Case {
    const char* what;
    std::string path;
    DWORD error;
  };
  // Missing paths give file not found. A folder, an empty or foreign file and every damaged header
  // give bad format. The huge size makes offset plus size overflow 64 bits.
  const Case cases[] = {
      {"missing file", (dir_ / "missing").string(), ERROR_FILE_NOT_FOUND},
      {"missing folder", (dir_ / "missing" / "file").string(), ERROR_FILE_NOT_FOUND},
      {"folder", (dir_ / "").string(), ERROR_BAD_EXE_FORMAT},
      {"empty file", WriteFile({}), ERROR_BAD_EXE_FORMAT},
      {"text file", WriteFile(Bytes("just some text, not a program\n")), ERROR_BAD_EXE_FORMAT},
      {"truncated header", WriteFile({good.begin(), good.begin() + 20}), ERROR_BAD_EXE_FORMAT},
      {"big-endian", WriteFile(bigEndian), ERROR_BAD_EXE_FORMAT},
      {"section table past the end", WriteFile(patched(layout.sectionTableOffsetField, good.size() + 8, 8)),
       ERROR_BAD_EXE_FORMAT},
      {"truncated section table", WriteFile({good.begin(), good.end() - 10}), ERROR_BAD_EXE_FORMAT},
      {"section past the end", WriteFile(patched(rsrcHeader + layout.offsetFieldInHeader, good.size() - 4, 8)),
       ERROR_BAD_EXE_FORMAT},
      {"huge section", WriteFile(patched(rsrcHeader + layout.sizeFieldInHeader, 0xFFFFFFFFFFFF0000ull, 8)),
       ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    // Clearing the error first means a code left over from an earlier case cannot satisfy the
    // check.
    SetLastError(0);
    EXPECT_EQ(Open(c.path), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

TEST_F(Loader, AnElfFileWithoutResourcesLoadsButHasNone) {
  HMODULE module = Open(WriteFile(MakeElf({{".text", {0xC3}}})));
  ASSERT_NE(module, nullptr);
  // A file without .rsrc opens, but lookups and enumeration report that there is no resource data.
  EXPECT_EQ(Fetch(module, RT_GROUP_ICON, MAKEINTRESOURCEW(101), LANG_NEUTRAL), Error(ERROR_RESOURCE_DATA_NOT_FOUND));
  EXPECT_FALSE(EnumResourceTypesW(module, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

// One resource: type 3, name 1, language 1033, "abc". Its layout: the type
// table at 0, the name table at 24, the language table at 48, the data
// entry at 72, the data at 88.
std::vector<BYTE> SmallSection() { return vh::rc::BuildResourceSection({{Id(3), Id(1), kEnglishUs, Bytes("abc")}}); }

// PutDword and PutWord overwrite 4 or 2 bytes in place, in native byte order; the damage cases use
// them.
void PutDword(std::vector<BYTE>& bytes, std::size_t at, DWORD value) { std::memcpy(bytes.data() + at, &value, 4); }
void PutWord(std::vector<BYTE>& bytes, std::size_t at, WORD value) { std::memcpy(bytes.data() + at, &value, 2); }

TEST_F(Loader, SmallSectionHasTheExpectedLayout) {
  const auto section = SmallSection();
  // 91 = the 88-byte tables and data entry + "abc".
  ASSERT_EQ(section.size(), 91u);
  DWORD value;
  std::memcpy(&value, section.data() + 16 + 4, 4);
  // The type entry's offset field is at 20. Its high bit marks a subdirectory, here the name table
  // at 24.
  EXPECT_EQ(value, 0x80000000u | 24);
  std::memcpy(&value, section.data() + 72, 4);
  // The data entry's first field gives where the data starts, 88.
  EXPECT_EQ(value, 88u);
}

TEST_F(Loader, FailsCleanlyOnDamagedSections) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<BYTE>&);
    DWORD error;
  };
  // Offsets follow SmallSection's layout: 14 is the type table's count of numbered entries, 16 and
  // 20 are the type entry's id and offset, 44 is the name entry's offset, 68 the language entry's
  // offset, and 72 and 76 the data's position and size. The lambdas capture nothing, so they
  // convert to the function pointer in Case.
  const Case cases[] = {
      {"too many type entries", [](auto& s) { PutWord(s, 14, 500); }, ERROR_INVALID_DATA},
      {"type table points past the end", [](auto& s) { PutDword(s, 20, 0x80000000u | 0x7FFFFFF0u); },
       ERROR_INVALID_DATA},
      {"type entry is no directory", [](auto& s) { PutDword(s, 20, 72); }, ERROR_INVALID_DATA},
      {"name offset past the end", [](auto& s) { PutDword(s, 16, 0x80000000u | 0xFFFFu); }, ERROR_INVALID_DATA},
      {"name longer than the section",
       [](auto& s) {
         // The type's id becomes a string name at 84, and the WORD at 84 claims 65535 characters.
         PutDword(s, 16, 0x80000000u | 84);
         PutWord(s, 84, 0xFFFF);
       },
       ERROR_INVALID_DATA},
      {"language table loops to the name table", [](auto& s) { PutDword(s, 44, 0x80000000u | 24); },
       ERROR_RESOURCE_LANG_NOT_FOUND},
      {"language entry is a directory", [](auto& s) { PutDword(s, 68, 0x80000000u | 48); }, ERROR_INVALID_DATA},
      {"data past the end", [](auto& s) { PutDword(s, 72, 0x7FFFFFF0u); }, ERROR_INVALID_DATA},
      {"data size past the end", [](auto& s) { PutDword(s, 76, 4); }, ERROR_INVALID_DATA},
      {"data size wraps around", [](auto& s) { PutDword(s, 76, 0xFFFFFFF0u); }, ERROR_INVALID_DATA},
  };
  // Each case starts from a fresh section, and damage is found only at lookup time, so the module
  // must still open.
  for (const Case& c : cases) {
    std::vector<BYTE> section = SmallSection();
    c.damage(section);
    HMODULE module = OpenSection(section);
    ASSERT_NE(module, nullptr) << c.what;
    EXPECT_EQ(Fetch(module, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(1), kEnglishUs), Error(c.error)) << c.what;
  }
}

TEST_F(Loader, FailsCleanlyOnEveryTruncationOfASection) {
  const std::vector<BYTE> whole = SmallSection();
  for (std::size_t length = 0; length < whole.size(); ++length) {
    HMODULE module = OpenSection({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)});
    ASSERT_NE(module, nullptr) << length;
    // An empty section reads as no resources. Any other cut, even one byte short of the data's end
    // at 91, is invalid data.
    EXPECT_EQ(Fetch(module, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(1), kEnglishUs),
              Error(length == 0 ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_INVALID_DATA))
        << "section cut to " << length << " bytes";
  }
}

TEST_F(Loader, ADamagedGroupIconIsNotReadPastItsSection) {
  // Only the 6-byte header is present, yet the count of 0x03E8 = 1000 claims 14000 bytes of
  // entries.
  std::vector<BYTE> group = {0, 0, 1, 0, 0xE8, 0x03};  // reserved 0, type 1, 1000 entries
  HMODULE module = OpenSection(vh::rc::BuildResourceSection({{Id(14), Id(101), kEnglishUs, group}}));
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
  ASSERT_NE(found, nullptr);
  auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(module, found)));
  // The lookup returns 0 with invalid data instead of reading entries beyond the resource.
  EXPECT_EQ(LookupIconIdFromDirectoryEx(bytes, TRUE, 32, 32, LR_DEFAULTCOLOR), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(Loader, RefusesStaleAndForeignHandles) {
  const auto section = SmallSection();
  HMODULE first = OpenSection(section);
  HMODULE second = OpenSection(section);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  HRSRC resource = FindResourceExW(first, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(1), kEnglishUs);
  ASSERT_NE(resource, nullptr);

  // A resource handle from one module is refused by another, even when their contents are the
  // same.
  EXPECT_EQ(LoadResource(second, resource), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  int local = 0;
  // The address of a local is not a resource handle.
  EXPECT_EQ(SizeofResource(first, &local), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // first is freed by hand here, so it is removed from the list to keep TearDown from freeing it
  // again.
  modules_.clear();
  EXPECT_TRUE(FreeLibrary(first));
  // A second free of the same module fails, and a later lookup through it fails as well.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(FindResourceExW(first, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(1), kEnglishUs), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(FreeLibrary(second));
}

TEST_F(Loader, LoadsOnlyAsADataFile) {
  const std::string path = WriteFile(MakeElf({{".rsrc", SmallSection()}}));
  const std::u16string name = vh::Utf8ToUtf16(path);
  struct Case {
    LPCWSTR name;
    HANDLE file;
    DWORD flags;
    DWORD error;
  };
  int dummy = 0;
  // A full load (no flags) and any extra unknown flag are refused as not supported. A non-null
  // file handle or a null name is refused as an invalid parameter.
  const Case cases[] = {
      {name.c_str(), nullptr, 0, ERROR_NOT_SUPPORTED},
      {name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | 0x8, ERROR_NOT_SUPPORTED},
      {name.c_str(), &dummy, LOAD_LIBRARY_AS_DATAFILE, ERROR_INVALID_PARAMETER},
      {nullptr, nullptr, LOAD_LIBRARY_AS_DATAFILE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadLibraryExW(c.name, c.file, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.error) << c.flags;
  }
  // These three flag sets are the ones that load.
  for (DWORD flags : {LOAD_LIBRARY_AS_DATAFILE, LOAD_LIBRARY_AS_IMAGE_RESOURCE,
                      LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE}) {
    HMODULE module = LoadLibraryExW(name.c_str(), nullptr, flags);
    EXPECT_NE(module, nullptr) << flags;
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST(ProcessModule, IsTheRunningProgramsOwnFile) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  // Repeated calls return the same handle for the running program.
  EXPECT_EQ(GetModuleHandleW(nullptr), self);
  // This test program carries no resources.
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_ICON), nullptr);
  // A null module means the running program, which has no resource data.
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  EXPECT_EQ(FindResourceW(self, MAKEINTRESOURCEW(1), RT_ICON), nullptr);
  // Freeing the program's own module succeeds but does not unload it.
  EXPECT_TRUE(FreeLibrary(self));
  EXPECT_EQ(GetModuleHandleW(nullptr), self) << "the program's own module stays loaded";
  // Only the program's own module is known, so other module names are not found.
  EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
}  // namespace vhtest::icon
