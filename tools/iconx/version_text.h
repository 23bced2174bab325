// A version resource shown as text in the resource-script form that
// describes it (FILEVERSION ..., BLOCK "..." / VALUE "...", ...).
#pragma once

#include "wintypes.h"

#include <optional>
#include <span>
#include <string>

namespace vh::iconx {

// nullopt with error set when the resource is damaged.
std::optional<std::string> VersionText(std::span<const BYTE> resource, std::string& error);

}  // namespace vh::iconx
