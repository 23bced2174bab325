// Rebuilding a standard .ico file from a group icon resource and the icon
// image resources it lists.
#pragma once

#include "win32/resources.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::iconx {

// The .ico file: the group's header, its entries with the image offsets in
// place of the resource identifiers, then the images in entry order. The
// images are looked for in the same language as the group. On failure
// error says why.
std::optional<std::vector<BYTE>> ExtractIcon(HMODULE module, LPCWSTR name, WORD language, std::string& error);

}  // namespace vh::iconx
