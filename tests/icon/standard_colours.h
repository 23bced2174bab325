// The standard 16-colour palette as the icon must carry it, written out
// here on its own so the tests check the tools against the documented
// colours rather than against the tools' own table.
#pragma once

#include "wintypes.h"

#include <array>

namespace vhtest::icon {

// Blue in the low byte, then green and red: the byte order of RGBQUAD and
// of the 32-bit colour bitmaps.
inline constexpr std::array<DWORD, 16> kStandardColours = {
    0x000000,  // black
    0x800000,  // dark red
    0x008000,  // dark green
    0x808000,  // dark yellow
    0x000080,  // dark blue
    0x800080,  // dark magenta
    0x008080,  // dark cyan
    0xC0C0C0,  // light grey
    0x808080,  // dark grey
    0xFF0000,  // red
    0x00FF00,  // green
    0xFFFF00,  // yellow
    0x0000FF,  // blue
    0xFF00FF,  // magenta
    0x00FFFF,  // cyan
    0xFFFFFF,  // white
};

}  // namespace vhtest::icon
