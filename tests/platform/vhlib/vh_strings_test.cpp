// The product's texts that the command-line front end shows: one for every
// number it uses, each a printf format with exactly the arguments the
// program gives, and ending as the program shows it.
#include <gtest/gtest.h>

#include <string>

#include "vhlib/vhlib.h"

namespace {

// How a text must end: with its own line break, or with neither a line break nor a full stop
// because the program adds one of them.
enum class Ending { OwnLineBreak, ProgramAddsLineBreak, ProgramAddsFullStop };

struct TextCase {
  UINT number;
  const char* conversions;  // the conversions the program's arguments fill, in order
  Ending ending;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << "text " << c.number; }

// Reads the text into a 1040-character buffer and keeps only the length GetVHString returns, so a
// number without a text gives an empty string.
std::u16string Text(UINT number) {
  WCHAR buffer[1040];
  const int length = GetVHString(buffer, 1040, number);
  return std::u16string(buffer, static_cast<std::size_t>(length));
}

// The conversions of a printf format, "%%" left out; "!" for a lone "%" at the end.
std::string Conversions(const std::u16string& text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    if (i + 1 == text.size()) return found + "!";
    // Only '%' and the one character after it are kept, so "%s" and "%c" compare as written, while
    // "%-5s" would be recorded as "%-".
    if (text[i + 1] != u'%') found += {'%', static_cast<char>(text[i + 1])};
    // Skips the character after '%', so in "100%% %s" the pair "%%" is passed over and only "%s"
    // is found.
    ++i;
  }
  return found;
}

class ProductTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ProductTexts, AreFormatsWithTheProgramsArgumentsAndEndings) {
  const TextCase& c = GetParam();
  const std::u16string text = Text(c.number);
  // At least two characters are needed so that back() has a character to read and a missing text
  // stops the test here.
  ASSERT_GT(text.size(), 1u);
  EXPECT_EQ(Conversions(text), c.conversions);
  if (c.ending == Ending::OwnLineBreak) {
    EXPECT_EQ(text.back(), u'\n');
  } else {
    // A text the program completes must not bring its own line break or full stop, or the shown
    // line would have it twice.
    EXPECT_NE(text.back(), u'\n');
    EXPECT_NE(text.back(), u'.');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ProductTexts,
    ::testing::Values(TextCase{988, "", Ending::OwnLineBreak}, TextCase{990, "", Ending::OwnLineBreak},
                      TextCase{993, "", Ending::OwnLineBreak}, TextCase{1000, "", Ending::OwnLineBreak},
                      TextCase{992, "", Ending::OwnLineBreak}, TextCase{692, "", Ending::ProgramAddsLineBreak},
                      TextCase{693, "%s", Ending::ProgramAddsLineBreak},
                      TextCase{732, "", Ending::ProgramAddsLineBreak}, TextCase{991, "", Ending::OwnLineBreak},
                      TextCase{745, "", Ending::ProgramAddsLineBreak}, TextCase{519, "", Ending::ProgramAddsLineBreak},
                      TextCase{999, "", Ending::OwnLineBreak}, TextCase{719, "", Ending::ProgramAddsLineBreak},
                      TextCase{994, "%c", Ending::OwnLineBreak}, TextCase{996, "%c", Ending::OwnLineBreak},
                      TextCase{995, "", Ending::OwnLineBreak}, TextCase{997, "%c", Ending::OwnLineBreak},
                      TextCase{998, "", Ending::OwnLineBreak}, TextCase{989, "", Ending::OwnLineBreak},
                      TextCase{149, "", Ending::ProgramAddsFullStop}, TextCase{157, "", Ending::ProgramAddsFullStop},
                      TextCase{1001, "", Ending::ProgramAddsFullStop},
                      TextCase{716, "", Ending::ProgramAddsLineBreak}));

TEST(ProductTextBuffers, ATextIsCutToTheBufferAndAlwaysTerminated) {
  WCHAR buffer[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  // Six characters of room take five characters and the terminator, so text 745 is cut to its
  // first five and the count leaves out the terminator.
  EXPECT_EQ(GetVHString(buffer, 6, 745), 5);
  EXPECT_EQ(std::u16string(buffer), Text(745).substr(0, 5));
}

TEST(ProductTextBuffers, ANumberWithoutATextGivesAnEmptyText) {
  // Only the first character is 'x' and the rest start as zero, so the check of buffer[0] is what
  // shows the call wrote a terminator for number 4242.
  WCHAR buffer[8] = {u'x'};
  EXPECT_EQ(GetVHString(buffer, 8, 4242), 0);
  EXPECT_EQ(buffer[0], u'\0');
}

}  // namespace
