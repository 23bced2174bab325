/*
 * Walks a resource section's three-level directory through a span, copying each structure out with
 * memcpy only after checking that it lies within the span. Entries turns one table into
 * DirectoryEntry values and resolves string names. Subdirectory picks the branch for a key, and
 * Find chains two such steps for type and name, then picks a language with fallbacks and checks
 * the data entry. KeyFromParameter turns a Win32 type or name parameter into the ResourceKey these
 * lookups compare.
 */
#include "resources/resource_directory.h"

#include "text/utf.h"
#include "win32/last_error.h"
#include "win32/resources.h"

#include <cstring>

namespace vh::win32 {
namespace {

template <typename T>
std::optional<T> ReadAt(std::span<const BYTE> bytes, DWORD offset) {
  // The offset is checked first, so size - offset cannot wrap around.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

std::optional<WORD> ParseDecimalId(std::u16string_view digits) {
  // A bare "#" is not a number, so KeyFromParameter keeps "#" as a name.
  if (digits.empty()) return std::nullopt;
  DWORD value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<DWORD>(c - u'0');
    // Checked after every digit, so value never overflows: "#65535" gives 65535, while "#65536" is
    // refused and becomes a name.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<WORD>(value);
}

}  // namespace

bool ResourceKey::Matches(const ResourceKey& other) const {
  if (isName != other.isName) return false;
  return isName ? EqualsNoCase(name, other.name) : id == other.id;
}

ResourceKey KeyFromParameter(LPCWSTR parameter) {
  ResourceKey key;
  if (IS_INTRESOURCE(parameter)) {
    // The number is the pointer's low 16 bits.
    key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(parameter));
    return key;
  }
  std::u16string_view text(parameter);
  // Example: "#12" gives id 12, the same key as MAKEINTRESOURCEW(12).
  if (!text.empty() && text.front() == u'#') {
    if (auto id = ParseDecimalId(text.substr(1))) {
      key.id = *id;
      return key;
    }
  }
  key.isName = true;
  key.name = text;
  return key;
}

std::optional<std::u16string> ResourceDirectory::Name(DWORD offset) const {
  auto length = ReadAt<WORD>(section_, offset);
  if (!length) return std::nullopt;
  DWORD start = offset + sizeof(WORD);
  // ReadAt succeeded, so start is at most the size and this subtraction cannot wrap.
  if (section_.size() - start < std::size_t{*length} * sizeof(char16_t)) return std::nullopt;
  std::u16string name(*length, u'\0');
  std::memcpy(name.data(), section_.data() + start, name.size() * sizeof(char16_t));
  return name;
}

std::optional<std::vector<DirectoryEntry>> ResourceDirectory::Entries(DWORD tableOffset) const {
  auto table = ReadAt<IMAGE_RESOURCE_DIRECTORY>(section_, tableOffset);
  if (!table) return std::nullopt;
  std::size_t count = std::size_t{table->NumberOfNamedEntries} + table->NumberOfIdEntries;
  std::size_t first = std::size_t{tableOffset} + sizeof(IMAGE_RESOURCE_DIRECTORY);
  // ReadAt proved that the header fits, so first lies within the span. Dividing avoids multiplying
  // a count that can reach 131070 entries.
  if ((section_.size() - first) / sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY) < count) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    IMAGE_RESOURCE_DIRECTORY_ENTRY raw;
    std::memcpy(&raw, section_.data() + first + i * sizeof(raw), sizeof(raw));
    DirectoryEntry entry;
    if (raw.Name & IMAGE_RESOURCE_NAME_IS_STRING) {
      // A name that falls outside the section makes the whole table fail.
      auto name = Name(raw.Name & ~IMAGE_RESOURCE_NAME_IS_STRING);
      if (!name) return std::nullopt;
      entry.key.isName = true;
      entry.key.name = std::move(*name);
    } else {
      entry.key.id = static_cast<WORD>(raw.Name);
    }
    entry.isDirectory = (raw.OffsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0;
    entry.offset = raw.OffsetToData & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<IMAGE_RESOURCE_DATA_ENTRY> ResourceDirectory::DataEntry(DWORD offset) const {
  auto entry = ReadAt<IMAGE_RESOURCE_DATA_ENTRY>(section_, offset);
  // OffsetToData is compared with the size before the subtraction, so a huge offset cannot wrap
  // the check.
  if (!entry || entry->OffsetToData > section_.size() || section_.size() - entry->OffsetToData < entry->Size) {
    return std::nullopt;
  }
  return entry;
}

ResourceLookup ResourceDirectory::Subdirectory(DWORD tableOffset, const ResourceKey& key, DWORD notFoundError) const {
  auto entries = Entries(tableOffset);
  if (!entries) return {ERROR_INVALID_DATA, 0};
  for (const auto& entry : *entries) {
    // The first matching entry wins. A match that is a leaf instead of a table means the directory
    // is damaged, not that the key is missing.
    if (entry.key.Matches(key)) {
      if (!entry.isDirectory) return {ERROR_INVALID_DATA, 0};
      return {ERROR_SUCCESS, entry.offset};
    }
  }
  return {notFoundError, 0};
}

ResourceLookup ResourceDirectory::Find(const ResourceKey& type, const ResourceKey& name, WORD language) const {
  auto types = Subdirectory(kRootTable, type, ERROR_RESOURCE_TYPE_NOT_FOUND);
  if (types.error != ERROR_SUCCESS) return types;
  auto names = Subdirectory(types.offset, name, ERROR_RESOURCE_NAME_NOT_FOUND);
  if (names.error != ERROR_SUCCESS) return names;
  auto languages = Entries(names.offset);
  if (!languages) return {ERROR_INVALID_DATA, 0};

  std::vector<WORD> wanted;
  if (language == LANG_NEUTRAL) {
    // A neutral request tries neutral, then the user's default language, and then (below) the
    // first entry of the table.
    wanted = {LANG_NEUTRAL, kUserDefaultLanguage};
  } else {
    // Example: 0x0409 tries 0x0409, then 0x0009 (same primary language, neutral sublanguage), then
    // 0.
    wanted = {language, MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL), LANG_NEUTRAL};
  }
  const DirectoryEntry* chosen = nullptr;
  for (WORD candidate : wanted) {
    for (const auto& entry : *languages) {
      // Named language entries never match.
      if (!entry.key.isName && entry.key.id == candidate) {
        chosen = &entry;
        break;
      }
    }
    if (chosen) break;
  }
  if (!chosen && language == LANG_NEUTRAL && !languages->empty()) chosen = &languages->front();
  if (!chosen) return {ERROR_RESOURCE_LANG_NOT_FOUND, 0};
  // The chosen entry must be a leaf whose data lies within the section. The offset returned is the
  // data entry's, not the data's.
  if (chosen->isDirectory || !DataEntry(chosen->offset)) return {ERROR_INVALID_DATA, 0};
  return {ERROR_SUCCESS, chosen->offset};
}

}  // namespace vh::win32
