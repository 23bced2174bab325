/*
 * Keeps the local-machine hive as an in-memory tree of RegKey nodes and converts string and
 * multi-string value data between UTF-16 text and little-endian bytes. Each key owns its values
 * and subkeys and records its depth below the root, so AddSubkey and CreateKey can refuse trees
 * deeper than kMaxDepth. RegistryStore resolves paths from its root: StripHiveRoot drops a leading
 * hive name, SplitPath drops empty components, and each component is matched without regard to
 * case. The decoders return nullopt for any data that the matching encoder would not have
 * produced.
 */
#include "machine/registry_store.h"

#include <algorithm>

#include "machine/machine_error.h"
#include "text/utf.h"

namespace vh {
namespace {

// Splits "A\B\C" into its non-empty components.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  // The test is <= so a component after the last backslash is still taken. For "\A\\B", start 0
  // finds an empty span and skips it, start 1 pushes "A", start 3 skips another empty span, and
  // start 4 pushes "B". An empty path yields no parts, which callers treat as the root.
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

char16_t CodeUnit(const std::vector<std::uint8_t>& data, std::size_t at) {
  // Low byte first. The caller must keep at + 1 inside data.
  return static_cast<char16_t>(data[at] | (data[at + 1] << 8));
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The code units in data[begin, end) when they are text for one line.
std::optional<std::u16string> OneLineText(const std::vector<std::uint8_t>& data, std::size_t begin,
                                          std::size_t end) {
  std::u16string text;
  for (std::size_t i = begin; i < end; i += 2) {
    char16_t c = CodeUnit(data, i);
    if (c == 0 || c == u'\r' || c == u'\n') return std::nullopt;
    text.push_back(c);
  }
  // A second pass rejects lone surrogates. A high surrogate passes only when a low one directly
  // follows, and the pair is stepped over together.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      return std::nullopt;
    }
  }
  return text;
}

// Whole UTF-16 code units with a zero one at the end.
bool EndsWithZeroUnit(const std::vector<std::uint8_t>& data) {
  // For example, {'A',0,0,0} passes, while an odd size such as 3 fails.
  return data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 2] == 0 && data.back() == 0;
}

std::string DepthError(std::size_t depth) {
  return "key nested " + std::to_string(depth) + " levels deep; the registry allows " +
         std::to_string(RegKey::kMaxDepth);
}

}  // namespace

std::vector<std::uint8_t> StringData(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  // Two bytes per code unit, plus the terminating zero unit.
  out.reserve(text.size() * 2 + 2);
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.insert(out.end(), {0, 0});
  return out;
}

std::vector<std::uint8_t> MultiStringData(const std::vector<std::u16string>& entries) {
  std::vector<std::uint8_t> out;
  for (const auto& e : entries) {
    auto bytes = StringData(e);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // An empty list encodes as just {0,0}, which MultiStringEntries decodes back to an empty vector.
  out.insert(out.end(), {0, 0});
  return out;
}

std::optional<std::u16string> StringText(const std::vector<std::uint8_t>& data) {
  if (!EndsWithZeroUnit(data)) return std::nullopt;
  return OneLineText(data, 0, data.size() - 2);
}

std::optional<std::vector<std::u16string>> MultiStringEntries(const std::vector<std::uint8_t>& data) {
  if (!EndsWithZeroUnit(data)) return std::nullopt;
  std::vector<std::u16string> entries;
  // listEnd excludes the empty entry that closes the list.
  std::size_t listEnd = data.size() - 2;
  std::size_t pos = 0;
  while (pos < listEnd) {
    std::size_t zero = pos;
    while (zero < listEnd && CodeUnit(data, zero) != 0) zero += 2;
    // zero == pos means an empty entry inside the list, and zero == listEnd means the last entry
    // lacks its own terminator. For {"A"}, the bytes 'A',0,0,0,0,0 give listEnd 4, a zero at 2 and
    // the entry "A", and then pos reaches 4.
    if (zero == pos || zero == listEnd) return std::nullopt;
    auto entry = OneLineText(data, pos, zero);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
    pos = zero + 2;
  }
  return entries;
}

RegKey::~RegKey() {
  // Children are moved into a worklist, and each popped key hands its own children over before it
  // is destroyed. Freeing a key therefore never recurses into a deep subtree.
  std::vector<std::unique_ptr<RegKey>> pending = std::move(subkeys_);
  while (!pending.empty()) {
    std::unique_ptr<RegKey> key = std::move(pending.back());
    pending.pop_back();
    for (auto& sub : key->subkeys_) pending.push_back(std::move(sub));
    key->subkeys_.clear();
  }
}

const RegValue* RegKey::FindValue(std::u16string_view name) const {
  for (const auto& v : values_) {
    if (EqualsNoCase(v.name, name)) return &v;
  }
  return nullptr;
}

// A match keeps its stored name and its case and only takes the new type and data. A name with no
// match is appended, so values stay in insertion order.
void RegKey::SetValue(std::u16string_view name, std::uint32_t type, std::vector<std::uint8_t> data) {
  for (auto& v : values_) {
    if (EqualsNoCase(v.name, name)) {
      v.type = type;
      v.data = std::move(data);
      return;
    }
  }
  values_.push_back(RegValue{std::u16string(name), type, std::move(data)});
}

bool RegKey::DeleteValue(std::u16string_view name) {
  auto it = std::find_if(values_.begin(), values_.end(),
                         [&](const RegValue& v) { return EqualsNoCase(v.name, name); });
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

RegKey* RegKey::FindSubkey(std::u16string_view name) const {
  for (const auto& k : subkeys_) {
    if (EqualsNoCase(k->name(), name)) return k.get();
  }
  return nullptr;
}

RegKey& RegKey::AddSubkey(std::u16string_view name) {
  // An existing subkey is returned even at the limit, so the depth check applies only to new keys.
  // depth_ == kMaxDepth means the child would sit at kMaxDepth + 1.
  if (RegKey* existing = FindSubkey(name)) return *existing;
  if (depth_ == kMaxDepth) throw MachineError(DepthError(depth_ + 1));
  subkeys_.push_back(std::make_unique<RegKey>(std::u16string(name), depth_ + 1));
  return *subkeys_.back();
}

bool RegKey::DeleteSubkey(std::u16string_view name) {
  auto it = std::find_if(subkeys_.begin(), subkeys_.end(),
                         [&](const auto& k) { return EqualsNoCase(k->name(), name); });
  if (it == subkeys_.end()) return false;
  subkeys_.erase(it);
  return true;
}

// The root carries kRootName and is listed from the start.
RegistryStore::RegistryStore() : root_(std::make_unique<RegKey>(std::u16string(kRootName))) {
  root_->set_listed();
}

RegKey* RegistryStore::FindKey(std::u16string_view path) const {
  RegKey* key = root_.get();
  for (auto part : SplitPath(StripHiveRoot(path))) {
    key = key->FindSubkey(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

RegKey& RegistryStore::CreateKey(std::u16string_view path) {
  auto parts = SplitPath(StripHiveRoot(path));
  // The check runs before any key is created, so an over-deep path leaves the tree unchanged. A
  // path of 513 parts, for example, reports "key nested 513 levels deep".
  if (parts.size() > RegKey::kMaxDepth) throw MachineError(DepthError(parts.size()));
  RegKey* key = root_.get();
  for (auto part : parts) key = &key->AddSubkey(part);
  // Only the final key is marked. Intermediate keys created on the way keep their own flag.
  key->set_listed();
  return *key;
}

bool RegistryStore::DeleteKey(std::u16string_view path) {
  auto parts = SplitPath(StripHiveRoot(path));
  // An empty path names the root, which cannot be deleted.
  if (parts.empty()) return false;
  RegKey* parent = root_.get();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = parent->FindSubkey(parts[i]);
    if (parent == nullptr) return false;
  }
  // Erasing the owning pointer drops the whole subtree.
  return parent->DeleteSubkey(parts.back());
}

std::u16string_view StripHiveRoot(std::u16string_view path) {
  // The full hive name is tried first, then the abbreviation. A match must be followed by the end
  // of the path or a backslash, so "HKLMX\A" is returned unchanged.
  for (std::u16string_view root : {RegistryStore::kRootName, std::u16string_view(u"HKLM")}) {
    if (path.size() >= root.size() && EqualsNoCase(path.substr(0, root.size()), root) &&
        (path.size() == root.size() || path[root.size()] == u'\\')) {
      // The min covers a bare "HKLM" with no backslash, which becomes the empty path, the root.
      path.remove_prefix(std::min(path.size(), root.size() + 1));
      return path;
    }
  }
  return path;
}

}  // namespace vh
