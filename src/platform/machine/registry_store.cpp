#include "machine/registry_store.h"

#include <algorithm>

#include "text/utf.h"

namespace vh {
namespace {

// Splits "A\B\C" into its non-empty components.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

const RegValue* RegKey::FindValue(std::u16string_view name) const {
  for (const auto& v : values_) {
    if (EqualsNoCase(v.name, name)) return &v;
  }
  return nullptr;
}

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
  if (RegKey* existing = FindSubkey(name)) return *existing;
  subkeys_.push_back(std::make_unique<RegKey>(std::u16string(name)));
  return *subkeys_.back();
}

bool RegKey::DeleteSubkey(std::u16string_view name) {
  auto it = std::find_if(subkeys_.begin(), subkeys_.end(),
                         [&](const auto& k) { return EqualsNoCase(k->name(), name); });
  if (it == subkeys_.end()) return false;
  subkeys_.erase(it);
  return true;
}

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
  RegKey* key = root_.get();
  for (auto part : SplitPath(StripHiveRoot(path))) key = &key->AddSubkey(part);
  key->set_listed();
  return *key;
}

bool RegistryStore::DeleteKey(std::u16string_view path) {
  auto parts = SplitPath(StripHiveRoot(path));
  if (parts.empty()) return false;
  RegKey* parent = root_.get();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = parent->FindSubkey(parts[i]);
    if (parent == nullptr) return false;
  }
  return parent->DeleteSubkey(parts.back());
}

std::u16string_view StripHiveRoot(std::u16string_view path) {
  for (std::u16string_view root : {RegistryStore::kRootName, std::u16string_view(u"HKLM")}) {
    if (path.size() >= root.size() && EqualsNoCase(path.substr(0, root.size()), root) &&
        (path.size() == root.size() || path[root.size()] == u'\\')) {
      path.remove_prefix(std::min(path.size(), root.size() + 1));
      return path;
    }
  }
  return path;
}

}  // namespace vh
