// Text pictures: reading them, the .ico files drawn from them, and the
// product picture itself.
#include "ico_writer.h"
#include "icon_pixels.h"
#include "picture_source.h"
#include "standard_colours.h"
#include "test_files.h"
#include "resources/icon_format.h"
#include "win32/icons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>

namespace vhtest::icon {
namespace {

TEST(Picture, IsDrawnAsASixteenColourIcoWithTheColoursOfItsLegend) {
  // A legend line is one character, any amount of space, and a colour name. The lines starting
  // with # and the blank line are skipped.
  const vh::pic::Picture picture = vh::pic::ParsePicture(
      "# three by two\n"
      "[legend]\n"
      "k black\n"
      "R red\n"
      "c   dark-cyan\n"
      "\n"
      "[pixels]\n"
      "kRc\n"
      "ccR\n");
  std::vector<BYTE> ico = vh::pic::WriteIco(picture);
  ICONDIRENTRY entry;
  // The one directory entry follows the 6-byte ICONDIR header.
  std::memcpy(&entry, ico.data() + 6, sizeof(entry));
  EXPECT_EQ(entry.bWidth, 3);
  EXPECT_EQ(entry.bHeight, 2);
  EXPECT_EQ(entry.bColorCount, 16);
  EXPECT_EQ(entry.wPlanes, 1);
  EXPECT_EQ(entry.wBitCount, 4);
  EXPECT_EQ(entry.dwImageOffset, 22u);
  EXPECT_EQ(entry.dwBytesInRes, ico.size() - 22);
  // 40-byte header + 64-byte table + two colour rows (3 pixels × 4 bits = 12 bits, padded to 4
  // bytes) + two mask rows (3 bits, padded to 4 bytes).
  EXPECT_EQ(entry.dwBytesInRes, 40u + 64u + 2 * 4u + 2 * 4u) << "rows padded to 4 bytes";

  // With zero sizes and no flags, the icon keeps the image's own 3 by 2 size.
  HICON icon = CreateIconFromResourceEx(ico.data() + 22, entry.dwBytesInRes, TRUE, kIconResourceVersion, 0, 0, 0);
  ASSERT_NE(icon, nullptr);
  const IconBits bits = ReadIconBits(icon);
  DestroyIcon(icon);
  // The legend's names must map to these standard palette positions: black 0, dark-cyan 6, red 9.
  const DWORD black = kStandardColours[0], red = kStandardColours[9], darkCyan = kStandardColours[6];
  // Top row first: "kRc" and then "ccR".
  EXPECT_EQ(bits.colours, (std::vector<DWORD>{black, red, darkCyan, darkCyan, darkCyan, red}));
  EXPECT_EQ(bits.transparentCount, 0);
}

TEST(Picture, ReportsTheLineAndNatureOfEachMistake) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  // Each case breaks one rule. The line counts from 1, and the message is matched as a substring.
  // A missing or empty [pixels] section is reported at the script's last line.
  const Case cases[] = {
      {"k black\n", 1, "expected [legend] or [pixels]"},
      {"[legend]\nk\n", 2, "one character, then a colour name"},
      {"[legend]\nkk black\n", 2, "one character, then a colour name"},
      {"[legend]\nk pink\n", 2, "unknown colour; the colours are black, dark-red"},
      {"[legend]\nk black\nk white\n", 3, "'k' is in the legend twice"},
      {"[legend]\nk black\n[pixels]\nkx\n", 4, "'x' is not in the legend"},
      {"[legend]\nk black\n[pixels]\nkk\nk\n", 5, "row is 1 pixels wide, the first row 2"},
      {"[legend]\nk black\n[pixels]\n", 3, "no [pixels] rows"},
      {"[legend]\nk black\n", 2, "no [pixels] rows"},
  };
  for (const Case& c : cases) {
    try {
      vh::pic::ParsePicture(c.text);
      // This is reached only if the text was not rejected.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const vh::pic::PictureError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << " gave: " << e.what();
    }
  }
}

// Each direction is probed at 256, which is accepted, and 257, which is rejected. 256 is the
// largest side that an .ico entry's byte-wide size fields can express, with 0 standing for 256.
TEST(Picture, IsAtMost256PixelsEachWay) {
  const std::string legend = "[legend]\nk black\n[pixels]\n";
  EXPECT_NO_THROW(vh::pic::ParsePicture(legend + std::string(256, 'k') + "\n"));
  EXPECT_THROW(vh::pic::ParsePicture(legend + std::string(257, 'k') + "\n"), vh::pic::PictureError);
  std::string tall = legend;
  for (int i = 0; i < 256; ++i) tall += "k\n";
  EXPECT_NO_THROW(vh::pic::ParsePicture(tall));
  EXPECT_THROW(vh::pic::ParsePicture(tall + "k\n"), vh::pic::PictureError);
}

TEST(ProductPicture, Is32By32AndUsesAllSixteenColours) {
  const auto bytes = ReadBytes(VH_ICON_PICTURE);
  const vh::pic::Picture picture = vh::pic::ParsePicture(std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(picture.width, 32);
  EXPECT_EQ(picture.height, 32);
  // Counts the distinct palette indices in use; 16 means every colour appears.
  const std::set<BYTE> used(picture.indices.begin(), picture.indices.end());
  EXPECT_EQ(used.size(), 16u);
}

}  // namespace
}  // namespace vhtest::icon
