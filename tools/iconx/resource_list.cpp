/*
 * Lists every resource of a module by nesting the three Win32 enumerations. EnumResourceTypesW
 * calls OnType, which enumerates names into OnName, which enumerates languages into OnLanguage.
 * One Listing, passed down as the LONG_PTR parameter, collects a Row per resource and the first
 * error code. A callback returning FALSE stops all three levels, and ListResources then lays out
 * the rows as a padded text table.
 */
#include "resource_list.h"

#include "resource_bytes.h"
#include "win32/last_error.h"

#include <algorithm>
#include <vector>

namespace vh::iconx {
namespace {

struct Row {
  std::string type, name;
  WORD language = 0;
  DWORD size = 0;
};

struct Listing {
  std::vector<Row> rows;
  // Holds the first failure seen; the outer callbacks keep an inner one rather than overwrite it.
  DWORD error = ERROR_SUCCESS;
};

BOOL OnLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  auto& listing = *reinterpret_cast<Listing*>(param);
  // Looks the resource up again only to learn its size.
  HRSRC resource = FindResourceExW(module, type, name, language);
  if (!resource) {
    listing.error = GetLastError();
    return FALSE;
  }
  listing.rows.push_back({DescribeType(type), DescribeName(name), language, SizeofResource(module, resource)});
  return TRUE;
}

BOOL OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  if (EnumResourceLanguagesW(module, type, name, OnLanguage, param)) return TRUE;
  auto& listing = *reinterpret_cast<Listing*>(param);
  // Keeps the code OnLanguage stored, which names the real cause, over the enumeration's own
  // failure.
  if (listing.error == ERROR_SUCCESS) listing.error = GetLastError();
  return FALSE;
}

BOOL OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
  if (EnumResourceNamesW(module, type, OnName, param)) return TRUE;
  auto& listing = *reinterpret_cast<Listing*>(param);
  if (listing.error == ERROR_SUCCESS) listing.error = GetLastError();
  return FALSE;
}

std::string Padded(std::string text, std::size_t width) {
  // Pads to width but always leaves at least one space: "TYPE" at width 20 gains 16 spaces, and a
  // 25-character type becomes 26 characters.
  text.resize(std::max(width, text.size() + 1), ' ');
  return text;
}

}  // namespace

std::optional<std::string> ListResources(HMODULE module, std::string& error) {
  Listing listing;
  if (!EnumResourceTypesW(module, OnType, reinterpret_cast<LONG_PTR>(&listing))) {
    // Uses the recorded code when a callback failed, and otherwise the top-level enumeration's own
    // error, as for a module without resources.
    error = ErrorText(listing.error != ERROR_SUCCESS ? listing.error : GetLastError());
    return std::nullopt;
  }
  std::string out = Padded("TYPE", 20) + Padded("NAME", 12) + Padded("LANGUAGE", 10) + "SIZE\n";
  for (const Row& row : listing.rows) {
    out += Padded(row.type, 20) + Padded(row.name, 12) + Padded(std::to_string(row.language), 10) +
           std::to_string(row.size) + "\n";
  }
  return out;
}

}  // namespace vh::iconx
