// A picture written as text: a legend that gives each character a colour of
// the standard 16-colour palette, then the pixels, one character a pixel,
// one line a row, top row first.
//
//   # a comment
//   [legend]
//   .  black
//   W  white
//   [pixels]
//   ..WW..
//   .W..W.
//
// Blank lines are skipped, and so are lines starting with '#' outside
// [pixels] (inside, '#' may be a pixel). Every pixel row must have the same
// length, and the picture must be between 1 and 256 pixels each way.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vh::pic {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // palette index of each pixel, rows top-down
};

class PictureError : public std::runtime_error {
 public:
  PictureError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

Picture ParsePicture(std::string_view text);

}  // namespace vh::pic
