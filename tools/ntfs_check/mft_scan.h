// A pass over every record of the MFT as it lies on disk: update sequences,
// the MFT bitmap against the records' in-use flags, record numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "libntfs3g.h"

namespace vh::ntfs_check {

// Reports one line per damaged or inconsistent record into problems and
// calls visit with every record in use whose update sequence and header are
// sound, fixups applied.
void ScanMft(ntfs_volume* volume, std::vector<std::string>& problems,
             const std::function<void(std::int64_t number, std::span<const std::uint8_t> record)>& visit);

}  // namespace vh::ntfs_check
