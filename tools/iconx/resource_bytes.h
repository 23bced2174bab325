// Fetching a resource's bytes through the Win32 loader, with failures told
// in words.
#pragma once

#include "win32/resources.h"

#include <optional>
#include <span>
#include <string>

namespace vh::iconx {

// The bytes stay valid until the module is freed. On failure error says
// what is missing or wrong.
std::optional<std::span<const BYTE>> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                                                   std::string& error);

// The meaning of a Win32 error code the loader reports.
std::string ErrorText(DWORD error);

// A type or name as a person reads it: the number, a known type's name with
// its number, or the name itself.
std::string DescribeType(LPCWSTR type);
std::string DescribeName(LPCWSTR name);

}  // namespace vh::iconx
