// The resource compiler: script mistakes, icons and their numbering, file
// lookup, and the exact bytes of version resources.
#include "resource_bytes.h"
#include "script_compiler.h"
#include "script_error.h"
#include "script_parser.h"
#include "temp_folder.h"
#include "test_files.h"
#include "text/utf.h"
#include "version_resource.h"
#include "version_text.h"
#include "resources/icon_format.h"
#include "win32/resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vhtest::icon {
namespace {

TEST(ScriptParser, ReportsTheLineAndNatureOfEachMistake) {
  struct Case {
    const char* script;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"101 ICON", 1, "expected a file name"},
      {"101 BITMAP \"x.bmp\"", 1, "expected ICON or VERSIONINFO"},
      {"\n#include \"resource.h\"", 2, "preprocessor directives are not supported"},
      {"LANGUAGE 9", 1, "expected ','"},
      {"LANGUAGE 0x400, 1", 1, "language out of range"},
      {"1 VERSIONINFO\nFILEVERSION 1,2\nFOO 3\nBEGIN\nEND", 3, "unknown VERSIONINFO statement 'FOO'"},
      {"1 VERSIONINFO FILEOS VOS_MARS BEGIN END", 1, "unknown name 'VOS_MARS'"},
      {"1 VERSIONINFO\nBEGIN\n VALUE \"a\", \"x\", 5\nEND", 3, "either text or numbers"},
      {"1 VERSIONINFO\nBEGIN\n VALUE \"a\", 70000\nEND", 3, "below 65536"},
      {"1 VERSIONINFO\nBEGIN\n BLOCK \"a\"\n BEGIN\n", 5, "found end of script"},
      {"1 VERSIONINFO\nBEGIN\n ICON\nEND", 3, "expected BLOCK, VALUE or END"},
      {"1 ICON \"unterminated", 1, "string not closed"},
      {"1 ICON \"a\\q\"", 1, "unsupported escape"},
      {"/* no end\n", 1, "comment not closed"},
      {"0x1G ICON \"a\"", 1, "malformed number"},
      {"0x100000000 ICON \"a\"", 1, "number too large"},
      {"70000 ICON \"a.ico\"", 1, "resource number must be below 65536"},
      {"\"\" ICON \"a.ico\"", 1, "empty resource name"},
      {"1 ICON @", 1, "unexpected character '@'"},
  };
  for (const Case& c : cases) {
    try {
      vh::rc::ParseScript(c.script);
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const vh::rc::ScriptError& e) {
      EXPECT_EQ(e.line(), c.line) << c.script;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.script << " gave: " << e.what();
    }
  }
}

TEST(ScriptParser, ReadsNamesLanguagesAndStringsAsWritten) {
  const vh::rc::Script script = vh::rc::ParseScript(
      "// comment\n"
      "AppIcon ICON \"a \"\"b\"\" \\\\c.ico\"  /* comment */\n"
      "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\n"
      "\"Second\" ICON L\"\xC3\xA9.ico\"\n"
      "LANGUAGE 0x07, 2\n"
      "VS_VERSION_INFO VERSIONINFO { }\n");
  ASSERT_EQ(script.statements.size(), 3u);
  const auto& first = std::get<vh::rc::IconStatement>(script.statements[0]);
  EXPECT_EQ(first.name.name, u"APPICON");
  // Before any LANGUAGE statement, the language is 1033.
  EXPECT_EQ(first.language, 1033);
  EXPECT_EQ(first.file, "a \"b\" \\c.ico");
  const auto& second = std::get<vh::rc::IconStatement>(script.statements[1]);
  EXPECT_EQ(second.name.name, u"SECOND");
  EXPECT_EQ(second.language, 0);
  EXPECT_EQ(second.file, "\xC3\xA9.ico");
  const auto& version = std::get<vh::rc::VersionStatement>(script.statements[2]);
  // VS_VERSION_INFO is read as the number 1.
  EXPECT_FALSE(version.name.isName);
  EXPECT_EQ(version.name.id, 1);
  // The sublanguage sits above the 10-bit primary language: 2 << 10 | 0x07 = 0x0807.
  EXPECT_EQ(version.language, 0x0807);
}

// Reads a T at a byte offset through memcpy, so the offset need not be aligned. The caller keeps
// offset + sizeof(T) within the bytes.
template <typename T>
T At(const std::vector<BYTE>& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

TEST(VersionResource, IsLaidOutBlockByBlock) {
  const vh::rc::Script script = vh::rc::ParseScript(
      "1 VERSIONINFO FILEVERSION 1,2,3,4 PRODUCTVERSION 5,6 FILEOS VOS_NT | 4 FILETYPE VFT_DLL\n"
      "BEGIN VALUE \"K\", \"ab\" VALUE \"T\", 0x409, 7L END");
  // Total 130: the 92-byte root, the 18-byte text value, 2 bytes of padding to reach 112, and the
  // 18-byte binary value.
  const auto bytes = vh::rc::BuildVersionResource(std::get<vh::rc::VersionStatement>(script.statements[0]));
  // Root: header, "VS_VERSION_INFO" and its terminator (32 bytes), padding
  // to 40, the fixed information (52 bytes), then the children.
  ASSERT_EQ(bytes.size(), 92u + 18u + 2u + 18u);
  // The root's length covers the whole resource, children included.
  EXPECT_EQ(At<WORD>(bytes, 0), bytes.size());
  EXPECT_EQ(At<WORD>(bytes, 2), 52);
  EXPECT_EQ(At<WORD>(bytes, 4), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data() + 6), 15), u"VS_VERSION_INFO");
  // The fixed information begins at 40 with its signature and structure version. File version
  // 1,2,3,4 becomes 0x00010002 and 0x00030004.
  EXPECT_EQ(At<DWORD>(bytes, 40), 0xFEEF04BDu);
  EXPECT_EQ(At<DWORD>(bytes, 44), 0x00010000u);
  EXPECT_EQ(At<DWORD>(bytes, 48), 0x00010002u);
  EXPECT_EQ(At<DWORD>(bytes, 52), 0x00030004u);
  // PRODUCTVERSION 5,6 fills only the high DWORD, so the low DWORD at 60 stays 0.
  EXPECT_EQ(At<DWORD>(bytes, 56), 0x00050006u);
  EXPECT_EQ(At<DWORD>(bytes, 60), 0u);
  // VOS_NT | 4 is 0x00040000 | 4. FILETYPE VFT_DLL gives 2 at 76.
  EXPECT_EQ(At<DWORD>(bytes, 72), 0x00040004u);
  EXPECT_EQ(At<DWORD>(bytes, 76), 2u);
  // Text value: key "K", padding, "ab" and its terminator; the value length
  // counts characters.
  EXPECT_EQ(At<WORD>(bytes, 92), 18);
  // "ab" plus its terminator is 3 characters. The type 1 at 96 marks the value as text.
  EXPECT_EQ(At<WORD>(bytes, 94), 3);
  EXPECT_EQ(At<WORD>(bytes, 96), 1);
  EXPECT_EQ(At<char16_t>(bytes, 98), u'K');
  // The key "K" and its terminator end at 102, so the value starts at the 4-byte boundary 104 and
  // ends at 110.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data() + 104), 3), std::u16string(u"ab\0", 3));
  // Binary value at the next 4-byte boundary: a WORD and a DWORD; the value
  // length counts bytes.
  EXPECT_EQ(At<WORD>(bytes, 112), 18);
  // A WORD and a DWORD make 6 bytes. The type 0 at 116 marks the value as binary.
  EXPECT_EQ(At<WORD>(bytes, 114), 6);
  EXPECT_EQ(At<WORD>(bytes, 116), 0);
  EXPECT_EQ(At<WORD>(bytes, 124), 0x409);
  // The key "T" ends at 122, so the value starts at 124. 7L makes the second number a DWORD, which
  // lands at 126 without further alignment and ends the resource at 130.
  EXPECT_EQ(At<DWORD>(bytes, 126), 7u);
}

TEST(VersionResource, ItsTextCompilesBackToTheSameBytes) {
  HMODULE module = LoadLibraryExW(vh::Utf8ToUtf16(VH_ICON_PROGRAM).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  std::string error;
  // Reads the version resource from the built program as it was stored.
  auto resource = vh::iconx::ResourceBytes(module, RT_VERSION, MAKEINTRESOURCEW(1), LANG_NEUTRAL, error);
  ASSERT_TRUE(resource) << error;
  const std::vector<BYTE> original(resource->begin(), resource->end());
  FreeLibrary(module);

  auto text = vh::iconx::VersionText(original, error);
  ASSERT_TRUE(text) << error;
  // VersionText gives only what follows the resource's name and type, so that header line is put
  // back before parsing.
  const vh::rc::Script script = vh::rc::ParseScript("1 VERSIONINFO\n" + *text);
  EXPECT_EQ(vh::rc::BuildVersionResource(std::get<vh::rc::VersionStatement>(script.statements[0])), original) << *text;
}

TEST(VersionText, RefusesDamagedResources) {
  const vh::rc::Script script = vh::rc::ParseScript("1 VERSIONINFO BEGIN BLOCK \"S\" BEGIN VALUE \"K\", \"v\" END END");
  const auto good = vh::rc::BuildVersionResource(std::get<vh::rc::VersionStatement>(script.statements[0]));
  std::string error;
  // Every strict prefix, from 0 bytes up to one byte short, must be refused.
  for (std::size_t length = 0; length < good.size(); ++length) {
    EXPECT_FALSE(vh::iconx::VersionText({good.data(), length}, error)) << length;
  }
  auto longChild = good;
  // Byte 92 is the low byte of the first child's length, because the child follows the 92-byte
  // root.
  longChild[92] = 0xFF;  // the block's length runs past the root
  EXPECT_FALSE(vh::iconx::VersionText(longChild, error));
  auto badSignature = good;
  // Byte 40 is the first byte of the fixed information's signature.
  badSignature[40] = 0;
  EXPECT_FALSE(vh::iconx::VersionText(badSignature, error));
  // The undamaged resource is accepted, which shows the refusals above come from the damage.
  EXPECT_TRUE(vh::iconx::VersionText(good, error));
}

// An .ico file with images of the given sides; each image's bytes are its
// side repeated.
std::vector<BYTE> IcoFile(const std::vector<BYTE>& sides) {
  // For sides {16, 32} the directory takes 6 + 32 = 38 bytes. Image 1 is 16 bytes at 38, and image
  // 2 is 32 bytes at 54.
  std::vector<BYTE> file(6 + 16 * sides.size());
  const ICONDIR header{0, 1, static_cast<WORD>(sides.size())};
  std::memcpy(file.data(), &header, sizeof(header));
  for (std::size_t i = 0; i < sides.size(); ++i) {
    // The image offset is the file's size before the image is appended, so the images follow the
    // directory in order.
    const ICONDIRENTRY entry{sides[i], sides[i], 16, 0, 1, 4, sides[i], static_cast<DWORD>(file.size())};
    std::memcpy(file.data() + 6 + 16 * i, &entry, sizeof(entry));
    file.insert(file.end(), sides[i], sides[i]);
  }
  return file;
}

class CompileScript : public ::testing::Test {
 protected:
  // Every call writes the same test.rc, replacing the previous text.
  std::string Script(const std::string& text) {
    const std::string path = (dir_ / "test.rc").string();
    vhtest::WriteFileBytes(path, text);
    return path;
  }

  // Returns "line N: message" for a ScriptError, or "accepted" when compiling succeeds.
  std::string CompileError(const std::string& text, const std::vector<std::string>& includes = {}) {
    try {
      vh::rc::CompileScript(Script(text), includes);
    } catch (const vh::rc::ScriptError& e) {
      return "line " + std::to_string(e.line()) + ": " + e.what();
    }
    return "accepted";
  }

  vhtest::TempFolder dir_;
};

TEST_F(CompileScript, NumbersIconImagesAcrossTheWholeScript) {
  // one.ico lies only in the include folder, so it must be found through the include list rather
  // than beside the script.
  WriteBytes(dir_ / "two.ico", IcoFile({16, 32}));
  std::filesystem::create_directories(dir_ / "include");
  WriteBytes(dir_ / "include" / "one.ico", IcoFile({48}));
  const std::string script = Script(
      "1 ICON \"two.ico\"\n"
      "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\n"
      "App ICON \"one.ico\"\n");
  const vh::rc::CompileResult result = vh::rc::CompileScript(script, {(dir_ / "include").string()});
  // The inputs list the script first, then each icon file as resolved, in the order of the
  // statements.
  EXPECT_EQ(result.inputs,
            (std::vector<std::string>{script, (dir_ / "two.ico").string(), (dir_ / "include" / "one.ico").string()}));

  WriteBytes(dir_ / "program", MakeElf({{".rsrc", result.section}}));
  HMODULE module =
      LoadLibraryExW(vh::Utf8ToUtf16((dir_ / "program").string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  auto bytes = [module](LPCWSTR type, LPCWSTR name, WORD language) {
    std::string error;
    auto found = vh::iconx::ResourceBytes(module, type, name, language, error);
    return found ? std::vector<BYTE>(found->begin(), found->end()) : std::vector<BYTE>{};
  };
  // Image numbers run across the whole script: two.ico's images become 1 and 2, and one.ico's
  // image becomes 3. Each keeps the language in force at its statement.
  EXPECT_EQ(bytes(RT_ICON, MAKEINTRESOURCEW(1), 1033), std::vector<BYTE>(16, 16));
  EXPECT_EQ(bytes(RT_ICON, MAKEINTRESOURCEW(2), 1033), std::vector<BYTE>(32, 32));
  EXPECT_EQ(bytes(RT_ICON, MAKEINTRESOURCEW(3), 0), std::vector<BYTE>(48, 48));

  const auto group = bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(1), 1033);
  ASSERT_EQ(group.size(), 6u + 2 * 14u);
  // The group's count at offset 4 is 2, and its second entry starts at 6 + 14.
  EXPECT_EQ(At<WORD>(group, 4), 2);
  const auto second = At<GRPICONDIRENTRY>(group, 6 + 14);
  EXPECT_EQ(second.bWidth, 32);
  EXPECT_EQ(second.bColorCount, 16);
  EXPECT_EQ(second.wBitCount, 4);
  EXPECT_EQ(second.dwBytesInRes, 32u);
  EXPECT_EQ(second.nId, 2);
  const auto app = bytes(RT_GROUP_ICON, u"APP", 0);
  ASSERT_EQ(app.size(), 6u + 14u);
  // The "App" group is stored under its upper-cased name APP, and it refers to image 3.
  EXPECT_EQ(At<GRPICONDIRENTRY>(app, 6).nId, 3);
  FreeLibrary(module);
}

TEST_F(CompileScript, ReportsFilesThatAreMissingOrNoIcons) {
  vhtest::WriteFileBytes(dir_ / "text.ico", "not an icon");
  auto truncated = IcoFile({32});
  // Cutting one byte leaves the image's last byte outside the file.
  truncated.resize(truncated.size() - 1);
  WriteBytes(dir_ / "short.ico", truncated);
  WriteBytes(dir_ / "good.ico", IcoFile({8}));
  EXPECT_EQ(CompileError("\n1 ICON \"missing.ico\""), "line 2: cannot find file \"missing.ico\"");
  EXPECT_EQ(CompileError("1 ICON \"text.ico\""), "line 1: " + (dir_ / "text.ico").string() + ": not an icon file");
  EXPECT_EQ(CompileError("1 ICON \"short.ico\""),
            "line 1: " + (dir_ / "short.ico").string() + ": image 1 lies outside the file");
  // Redeclaring the same type, name and language is an error, reported at the second statement.
  EXPECT_EQ(CompileError("1 ICON \"good.ico\"\n1 ICON \"good.ico\""), "line 2: resource declared twice");
  // The same number under another language is a different resource, so it is accepted.
  EXPECT_EQ(CompileError("1 ICON \"good.ico\"\nLANGUAGE 7, 1\n1 ICON \"good.ico\""), "accepted");
}

}  // namespace
}  // namespace vhtest::icon
