// The line that ends a stage and the summary of moves that ends a run, on
// the screen and in the log.
#include "progress_fixture.h"

namespace vhtest::progress {
namespace {

class ClosingLines : public ProgressTest {};

// Returns a string of count spaces, used to build the padded lines the tests expect.
std::string Blanks(size_t count) { return std::string(count, ' '); }

// Every line is padded with spaces so its newline falls at index 75, with the leading \r counted.
// For example, "\rMoved 7 files during gap adjustment" is 36 characters, plus 39 blanks makes 75.
// Longer text is cut to 75 characters. bLastLine adds a second newline, and an empty format gives
// 75 blanks.
TEST_F(ClosingLines, ACounterLineIsBlankedToSeventyFiveCharactersAndEnded) {
  struct Case {
    const char16_t* format;
    LONGLONG llCount;
    BOOL bLastLine;
    std::string line;
  };
  const std::string longText = "\rMoved 123456 files during paging file fragment minimization and more words";
  const Case cases[] = {
      {u"\rMoved %ld files during gap adjustment", 7, FALSE,
       "\rMoved 7 files during gap adjustment" + Blanks(39) + "\n"},
      {u"\rMoved %ld files during zudozezentation pass", 0, TRUE,
       "\rMoved 0 files during zudozezentation pass" + Blanks(33) + "\n\n"},
      {u"\rPaging File Determined to be placed properly", 99, TRUE,
       "\rPaging File Determined to be placed properly" + Blanks(30) + "\n\n"},
      {u"\rMoved %ld files during paging file fragment minimization and more words", 123456, FALSE,
       longText.substr(0, 75) + "\n"},
      {u"", 1, FALSE, Blanks(75) + "\n"},
  };
  for (const Case& c : cases) {
    // The level is set back to 2 before each case, because at level 2 the line also goes to the
    // log.
    lLogLevel = 2;
    StartScreen();
    ShowStageClosingLine(c.format, c.llCount, c.bLastLine);
    const std::string screen = Screen();
    EXPECT_EQ(screen, c.line);
    EXPECT_EQ(screen.find('\n'), 75u);
  }
  std::string logged;
  // The log receives each case's line in turn, converted by LogForm.
  for (const Case& c : cases) logged += LogForm(c.line);
  EXPECT_EQ(LogText(), logged);
}

// At level 1 the line is shown on the screen, but the log stays empty.
TEST_F(ClosingLines, BelowLogLevelTwoACounterLineIsOnlyOnTheScreen) {
  lLogLevel = 1;
  StartScreen();
  ShowStageClosingLine(u"\rMoved %ld directories to target area", 3, TRUE);
  EXPECT_EQ(Screen(), "\rMoved 3 directories to target area" + Blanks(40) + "\n\n");
  EXPECT_EQ(LogText(), "");
}

// The category numbers combine values: 1 is directories, 2 files, 3 non-resident attributes and 4
// data extents. Adding 8 marks compressed files, and adding 16 marks fragmented ones.
TEST_F(ClosingLines, TheSummaryLabelsEveryCategoryThatMovedAndLinesUpTheCounts) {
  const std::string completed = "\nVarnholt boot-time processing completed.\n";
  struct Case {
    size_t category;
    LONGLONG llCount;
    std::string label;  // up to the dots
  };
  const Case cases[] = {
      {1, 4, "Contiguous Uncompressed Directories Moved: "},
      {2, 1234, "Contiguous Uncompressed Files Moved: "},
      {3, 5, "Non-resident Attributes Moved: "},
      {4, 17, "Individual Data Extents Moved: "},
      {2 + 8, 2, "Contiguous Compressed Files Moved: "},
      {1 + 16, 3, "Fragmented Uncompressed Directories Moved: "},
      {2 + 16, 12345678, "Fragmented Uncompressed Files Moved: "},
      {1 + 8 + 16, 9, "Fragmented Compressed Directories Moved: "},
      {2 + 8 + 16, 123456789, "Fragmented Compressed Files Moved: "},
  };
  std::string expected;
  for (const Case& c : cases) {
    glFileStats[c.category] = c.llCount;
    std::string count = std::to_string(c.llCount);
    // Each label is padded with dots to 65 characters, followed by one space and the count
    // right-aligned in 8 columns. For example, "Fragmented Uncompressed Files Moved: " is 37
    // characters, so it gets 28 dots. A nine-digit count such as 123456789 gets no padding and is
    // wider than the column.
    expected += c.label + std::string(65 - c.label.size(), '.') + " " +
                Blanks(count.size() < 8 ? 8 - count.size() : 0) + count + "\n";
  }
  StartScreen();
  ShowMoveSummary();
  const std::string screen = Screen();
  EXPECT_EQ(screen, expected + completed);
  EXPECT_EQ(LogText(), LogForm(expected + completed));
  // The counts stand in one column.
  EXPECT_NE(screen.find("Fragmented Uncompressed Files Moved: ............................ 12345678\n"),
            std::string::npos);
}

// With every count zero, only the completion line appears. In the log, each \n becomes \r\n.
TEST_F(ClosingLines, ARunThatMovedNothingShowsOnlyTheCompletionLine) {
  StartScreen();
  ShowMoveSummary();
  EXPECT_EQ(Screen(), "\nVarnholt boot-time processing completed.\n");
  EXPECT_EQ(LogText(), "\r\nVarnholt boot-time processing completed.\r\n");
}

}  // namespace
}  // namespace vhtest::progress
