// The images the record layer is checked on: several sizes and every
// cluster size the program accepts, with 1 KiB records, fresh or filled
// with the image maker's demanding files.
#pragma once

#include "ntfs_volume_fixture.h"

namespace vhtest::ntfsrecords {

inline constexpr ImageRecipe kFreshImages[] = {
    {"Fresh8MiB512B", 8, 512, false},
    {"Fresh12MiB1KiB", 12, 1024, false},
    {"Fresh24MiB2KiB", 24, 2048, false},
    {"Fresh40MiB4KiB", 40, 4096, false},
};

inline constexpr ImageRecipe kFilledImages[] = {
    {"Filled48MiB512B", 48, 512, true},
    {"Filled48MiB2KiB", 48, 2048, true},
    {"Filled64MiB4KiB", 64, 4096, true},
};

}  // namespace vhtest::ntfsrecords
