// The registry form of an identifier: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// upper-case hexadecimal digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "com/guiddef.h"

namespace vh::com {

std::string GuidText(const GUID& guid);
// Either case of digits; nothing for text of another shape.
std::optional<GUID> ParseGuidText(std::u16string_view text);

}  // namespace vh::com
