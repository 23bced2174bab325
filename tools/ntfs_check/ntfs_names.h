// Text of on-disk NTFS names for the checker's lines and manifest.
#pragma once

#include <string>

#include "libntfs3g.h"

namespace vh::ntfs_check {

// UTF-8 of a UTF-16 name. An unpaired surrogate is written as the three
// bytes its code point would take (WTF-8), so distinct names stay distinct.
std::string NameToUtf8(const ntfschar* name, std::size_t length);

// "$DATA", "$INDEX_ALLOCATION", ... or "attribute 0x.." for unknown types.
std::string AttributeTypeName(std::uint32_t type);

}  // namespace vh::ntfs_check
