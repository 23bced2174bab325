// A registry value's type and data as words of a command line, the form
// reg.exe uses: "REG_SZ text", "REG_MULTI_SZ one\0two", "REG_DWORD 0x1f",
// "REG_BINARY 0102ff". Data that has no such form (a string without its
// terminator, a dword of five bytes, a type without a name) is shown and
// taken as hexadecimal bytes under the type "hex(N)".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/registry_store.h"

namespace vh::tool {

// "TYPE DATA", which ParseValueType and ParseValueData read back to the same value.
std::string FormatTypedValue(const RegValue& value);

// A type name, any case. Raises UsageError for an unknown type.
std::uint32_t ParseValueType(const std::string& text);

// The data of a value of the given type. Raises UsageError for bad data.
std::vector<std::uint8_t> ParseValueData(std::uint32_t type, const std::string& text);

}  // namespace vh::tool
