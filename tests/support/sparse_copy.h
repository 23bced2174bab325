// A copy of an image file that keeps its holes: only the ranges that hold
// data are read and written, so that keeping and restoring a mostly empty
// image of tens of mebibytes costs what its data costs.
#pragma once

#include <filesystem>

namespace vhtest {

// Replaces `to` with a copy of `from`, holes and all; throws when either
// cannot be opened or a read or write fails.
void CopySparse(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vhtest
