// The built icon program: its group icon through the loader, its version
// resource, its silent run, and the .ico iconx extracts from it.
#include "host_tools.h"
#include "icon_pixels.h"
#include "run_program.h"
#include "standard_colours.h"
#include "temp_folder.h"
#include "test_files.h"
#include "text/utf.h"
#include "resources/icon_format.h"
#include "win32/icons.h"
#include "win32/last_error.h"
#include "win32/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <span>

namespace vhtest::icon {
namespace {

// 1033 is the one exact language that Resource passes to FindResourceExW.
constexpr WORD kEnglishUs = 1033;

// Opens the built program as a data file before each test and frees it afterwards.
class IconProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(vh::Utf8ToUtf16(VH_ICON_PROGRAM).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // If this assertion fails, the test stops and module_ stays null, so TearDown skips
    // FreeLibrary.
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override {
    if (module_) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
  }

  // The span points into the loaded module and stays valid only until TearDown frees it. It is
  // empty when the type, id or language is absent, so callers check its size before reading.
  std::span<BYTE> Resource(LPCWSTR type, WORD id) {
    HRSRC found = FindResourceExW(module_, type, MAKEINTRESOURCEW(id), kEnglishUs);
    if (!found) return {};
    return {static_cast<BYTE*>(LockResource(LoadResource(module_, found))), SizeofResource(module_, found)};
  }

  HMODULE module_ = nullptr;
};

TEST_F(IconProgram, GroupIcon101ListsOne32By32SixteenColourImage) {
  auto group = Resource(RT_GROUP_ICON, 101);
  // One directory header followed by exactly one entry, so idCount must be 1.
  ASSERT_EQ(group.size(), sizeof(GRPICONDIR) + sizeof(GRPICONDIRENTRY));
  GRPICONDIR header;
  GRPICONDIRENTRY entry;
  std::memcpy(&header, group.data(), sizeof(header));
  std::memcpy(&entry, group.data() + sizeof(header), sizeof(entry));
  EXPECT_EQ(header.idReserved, 0);
  EXPECT_EQ(header.idType, 1);
  EXPECT_EQ(header.idCount, 1);
  EXPECT_EQ(entry.bWidth, 32);
  EXPECT_EQ(entry.bHeight, 32);
  EXPECT_EQ(entry.bColorCount, 16);
  EXPECT_EQ(entry.bReserved, 0);
  EXPECT_EQ(entry.wPlanes, 1);
  EXPECT_EQ(entry.wBitCount, 4);
  // 744 = 40-byte header + 64-byte colour table + 32 rows of 16 colour bytes (512) + 32 rows of 4
  // mask bytes (128).
  EXPECT_EQ(entry.dwBytesInRes, 744u);
  EXPECT_EQ(entry.nId, 1);
}

TEST_F(IconProgram, IconImage1HoldsHeaderStandardPaletteAndClearMask) {
  auto image = Resource(RT_ICON, 1);
  ASSERT_EQ(image.size(), 744u);
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data(), sizeof(header));
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 32);
  // 64 is twice the 32 rows, because the height covers the colour image and the mask.
  EXPECT_EQ(header.biHeight, 64);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 4);
  EXPECT_EQ(header.biCompression, BI_RGB);
  // 640 = 512 colour bytes + 128 mask bytes; the header and table are not counted.
  EXPECT_EQ(header.biSizeImage, 640u);
  for (std::size_t i = 0; i < kStandardColours.size(); ++i) {
    RGBQUAD quad;
    std::memcpy(&quad, image.data() + 40 + i * 4, 4);
    // Each entry is packed as 0x00RRGGBB, the same form that PaletteImagePixels and ReadIconBits
    // produce.
    EXPECT_EQ(DWORD{quad.rgbBlue} | DWORD{quad.rgbGreen} << 8 | DWORD{quad.rgbRed} << 16, kStandardColours[i])
        << "palette entry " << i;
    EXPECT_EQ(quad.rgbReserved, 0);
  }
  // Skipping the header (40), the table (64) and the colour rows (512) leaves the AND mask. All
  // zeros there means no pixel is transparent.
  const auto mask = image.subspan(40 + 64 + 512);
  ASSERT_EQ(mask.size(), 128u);
  EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](BYTE b) { return b == 0; }));
}

TEST_F(IconProgram, LoadsAsOneOpaque32By32IconInTheSixteenColours) {
  auto group = Resource(RT_GROUP_ICON, 101);
  ASSERT_FALSE(group.empty());
  // Asks which image the loader would pick for 32 by 32 from this directory; with one entry it can
  // only be id 1.
  const int id = LookupIconIdFromDirectoryEx(group.data(), TRUE, 32, 32, LR_DEFAULTCOLOR);
  ASSERT_EQ(id, 1);
  auto image = Resource(RT_ICON, static_cast<WORD>(id));
  HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, kIconResourceVersion, 32,
                                        32, LR_DEFAULTCOLOR);
  ASSERT_NE(icon, nullptr);
  const IconBits bits = ReadIconBits(icon);
  EXPECT_TRUE(DestroyIcon(icon));

  EXPECT_EQ(bits.width, 32);
  EXPECT_EQ(bits.height, 32);
  EXPECT_EQ(bits.transparentCount, 0) << "every pixel must be opaque";
  const std::set<DWORD> palette(kStandardColours.begin(), kStandardColours.end());
  // Every drawn pixel must be one of the 16 standard colours.
  for (DWORD colour : bits.colours) EXPECT_TRUE(palette.contains(colour)) << std::hex << colour;
  // Checks the platform's drawing against the hand decoding, pixel by pixel in the same top-down
  // order.
  EXPECT_EQ(bits.colours, PaletteImagePixels(image)) << "the icon shows the image's pixels, top row first";
}

TEST_F(IconProgram, FindsTheIconInTheNeutralLanguageButNotInAnother) {
  // FindResourceW does not name a language, yet it still finds the group.
  EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(101), RT_GROUP_ICON), nullptr);
  // The name exists, so asking for another language, 1031, must fail on the language and not on
  // the name.
  EXPECT_EQ(FindResourceExW(module_, RT_GROUP_ICON, MAKEINTRESOURCEW(101), 1031), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
}

TEST_F(IconProgram, CarriesTheProductVersion) {
  // iconx's version command prints the resource as script text. Each line below is searched for
  // anywhere in that output, so order and extra lines do not matter.
  auto run = vhtest::RunProgram(VH_ICONX, {"version", VH_ICON_PROGRAM});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const char* line : {"FILEVERSION 1,0,0,0", "FILEOS 0x40004", "FILETYPE 0x1",
                           "VALUE \"CompanyName\", \"Brackmoor\"", "VALUE \"ProductName\", \"Varnholt\"",
                           "VALUE \"ProductVersion\", \"1.0.0.0\"", "VALUE \"Translation\", 0x0409, 0x04B0"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << " missing from:\n" << run.out;
  }
}

TEST(IconRun, ReturnsAtOnceAndPrintsNothing) {
  // Covers no arguments, a plain word, and arguments shaped like options and a drive. The program
  // must ignore them all.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"anything"}, {"/?", "-x", "C:"}}) {
    auto run = vhtest::RunProgram(VH_ICON_PROGRAM, args);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

// Before each test, iconx extracts group 101 from the built program into an .ico in a fresh
// temporary folder.
class ExtractedIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    auto run = vhtest::RunProgram(VH_ICONX, {"icon", VH_ICON_PROGRAM, "101", ico_.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "");
  }

  // dir_ must stay declared before ico_, because members are initialised in declaration order and
  // ico_ is built from dir_.
  vhtest::TempFolder dir_;
  std::filesystem::path ico_ = dir_ / "varnholt.ico";
};

TEST_F(ExtractedIcon, EqualsTheResourcesAndTheDrawnIcon) {
  const auto ico = ReadBytes(ico_);
  HMODULE module = LoadLibraryExW(vh::Utf8ToUtf16(VH_ICON_PROGRAM).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  // The bytes are copied out so that they outlive the FreeLibrary call below.
  auto bytesOf = [module](LPCWSTR type, WORD id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    auto* data = static_cast<BYTE*>(LockResource(LoadResource(module, found)));
    return std::vector<BYTE>(data, data + SizeofResource(module, found));
  };
  const auto group = bytesOf(RT_GROUP_ICON, 101);
  const auto image = bytesOf(RT_ICON, 1);
  FreeLibrary(module);

  // An .ico is a 6-byte header, one 16-byte entry, and then the 744-byte image.
  ASSERT_EQ(ico.size(), 6u + 16u + 744u);
  // The .ico's header matches the group's header, and the first 12 bytes of each entry match too.
  // Only the last field differs: the group holds a 2-byte id, the file a 4-byte offset.
  EXPECT_TRUE(std::equal(group.begin(), group.begin() + 6 + 12, ico.begin())) << "header and entry fields";
  // Bytes 18 to 21 hold the offset as a little-endian number. 22 = 6 + 16 places the image
  // directly after the directory.
  EXPECT_EQ(ico[18] | ico[19] << 8 | ico[20] << 16 | ico[21] << 24, 22) << "image offset";
  EXPECT_TRUE(std::equal(image.begin(), image.end(), ico.begin() + 22)) << "image bytes";
  // The extracted file must equal, byte for byte, the .ico built from the picture.
  EXPECT_EQ(ico, ReadBytes(VH_ICON_ICO)) << "the .ico drawn from the picture at build time";
}

TEST_F(ExtractedIcon, OpensInImageMagickAsOne32By32ImageOfSixteenColours) {
  // The format asks identify for the file format, width, height and number of distinct colours, so
  // 16 shows that every palette colour is used.
  auto run = vhtest::RunProgram(vhtest::FindHostTool("identify"), {"-format", "%m %w %h %k\n", ico_.string()});
  ASSERT_EQ(run.exitStatus, 0) << "ImageMagick's identify is needed: " << run.err;
  EXPECT_EQ(run.out, "ICO 32 32 16\n");
}

}  // namespace
}  // namespace vhtest::icon
