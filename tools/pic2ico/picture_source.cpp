/*
 * Parses the text picture format line by line with a small state machine. Parser records which
 * section it is in, fills a 256-slot legend that maps byte values to palette indices, and appends
 * each pixel row's indices to picture_. Every error throws PictureError with the 1-based number of
 * the line at fault. ParsePicture builds a new Parser for each call, so no legend or rows carry
 * over from one call to the next.
 */
#include "picture_source.h"

#include "standard_palette.h"

#include <array>
#include <optional>

namespace vh::pic {
namespace {

constexpr int kMaxSide = 256;

// Strips spaces, tabs and carriage returns, so files with CRLF line ends parse like LF ones. A
// line of whitespace only gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Linear search for an exact, case-sensitive match of the whole name.
std::optional<std::uint8_t> PaletteIndex(std::string_view name) {
  for (std::size_t i = 0; i < kStandardPalette.size(); ++i) {
    if (kStandardPalette[i].name == name) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::string ColourNames() {
  std::string names;
  for (const auto& colour : kStandardPalette) names += (names.empty() ? "" : ", ") + std::string(colour.name);
  return names;
}

class Parser {
 public:
  Picture Run(std::string_view text) {
    int lineNumber = 0;
    // A final newline adds no extra empty line, because the loop stops once the text is empty:
    // "a\nb\n" yields the lines "a" and "b".
    while (!text.empty()) {
      const auto end = text.find('\n');
      const std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
      ++lineNumber;
      Line(lineNumber, line);
    }
    // Here lineNumber is the count of all lines, so this error points at the last line.
    if (picture_.height == 0) throw PictureError(lineNumber, "the picture has no [pixels] rows");
    return std::move(picture_);
  }

 private:
  enum class Part { None, Legend, Pixels };

  void Line(int number, std::string_view raw) {
    const std::string_view line = Trim(raw);
    // Blank lines and '#' lines are skipped here only outside [pixels]. Inside it they reach
    // PixelRow, which skips blank rows and treats '#' as a pixel character.
    if (part_ != Part::Pixels && (line.empty() || line.front() == '#')) return;
    if (line == "[legend]" || line == "[pixels]") {
      part_ = line == "[legend]" ? Part::Legend : Part::Pixels;
      return;
    }
    switch (part_) {
      case Part::None:
        throw PictureError(number, "expected [legend] or [pixels]");
      case Part::Legend:
        LegendLine(number, line);
        return;
      case Part::Pixels:
        PixelRow(number, line);
        return;
    }
  }

  void LegendLine(int number, std::string_view line) {
    const auto separator = line.find_first_of(" \t");
    // The key must be exactly one character followed by whitespace: "W white" passes, while "WW
    // white" and a bare "W" (npos) both fail.
    if (separator != 1) throw PictureError(number, "a legend line is one character, then a colour name");
    const auto index = PaletteIndex(Trim(line.substr(1)));
    if (!index) throw PictureError(number, "unknown colour; the colours are " + ColourNames());
    const auto key = static_cast<unsigned char>(line.front());
    if (legend_[key]) throw PictureError(number, std::string("'") + line.front() + "' is in the legend twice");
    legend_[key] = index;
  }

  void PixelRow(int number, std::string_view row) {
    if (row.empty()) return;
    if (picture_.height == 0) picture_.width = static_cast<int>(row.size());
    if (static_cast<int>(row.size()) != picture_.width) {
      throw PictureError(number, "row is " + std::to_string(row.size()) + " pixels wide, the first row " +
                                     std::to_string(picture_.width));
    }
    // Height is checked before it is incremented, so the 256th row is accepted and the 257th is
    // rejected. A first row wider than 256 fails at once.
    if (picture_.width > kMaxSide || picture_.height == kMaxSide) {
      throw PictureError(number, "the picture is larger than 256 pixels");
    }
    for (char c : row) {
      // Each byte is looked up on its own, so every byte of a multi-byte character must have its
      // own legend entry.
      const auto& index = legend_[static_cast<unsigned char>(c)];
      if (!index) throw PictureError(number, std::string("'") + c + "' is not in the legend");
      picture_.indices.push_back(*index);
    }
    ++picture_.height;
  }

  Part part_ = Part::None;
  // Indexed by the unsigned byte value; an empty optional means that character has no colour.
  std::array<std::optional<std::uint8_t>, 256> legend_{};
  Picture picture_;
};

}  // namespace

Picture ParsePicture(std::string_view text) { return Parser().Run(text); }

}  // namespace vh::pic
