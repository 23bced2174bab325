// Reading a .ico file into the images it holds.
#pragma once

#include "resources/icon_format.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vh::rc {

struct IcoImage {
  ICONDIRENTRY entry;
  std::vector<BYTE> bytes;
};

// The images in file order; nullopt with error set when the bytes are no
// icon file or an image lies outside them.
std::optional<std::vector<IcoImage>> ReadIcoFile(std::span<const std::uint8_t> file, std::string& error);

}  // namespace vh::rc
