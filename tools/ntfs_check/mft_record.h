// One raw MFT record as it lies on disk: its update sequence (fixups) and
// its attribute records, read with every offset checked against the record.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "libntfs3g.h"

namespace vh::ntfs_check {

// Checks the update sequence array of a multi-sector record and, when it is
// valid, puts the saved words back at the end of every 512-byte block.
// False with why set when the array is malformed or a block's last word does
// not carry the update sequence number.
bool ApplyFixups(std::span<std::uint8_t> record, std::string& why);

// Calls visit for every attribute record of a fixed-up file record, in order.
// False with why set when the header or an attribute record does not fit.
bool ForEachAttribute(std::span<const std::uint8_t> record,
                      const std::function<void(const ATTR_RECORD& attribute)>& visit, std::string& why);

// The attribute's name as UTF-8 (empty for an unnamed attribute).
std::string AttributeName(const ATTR_RECORD& attribute);

}  // namespace vh::ntfs_check
