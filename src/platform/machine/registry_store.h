// The local-machine registry hive, kept in memory as a tree of keys and
// stored as a Windows registry export (.reg) text file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh {

struct RegValue {
  std::u16string name;  // empty for the key's default value
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

class RegKey {
 public:
  // The real registry's limit: a key lies at most this many levels below the hive root.
  static constexpr std::size_t kMaxDepth = 512;

  // depth: the number of levels below the hive root (0 for the root).
  explicit RegKey(std::u16string name, std::size_t depth = 0) : name_(std::move(name)), depth_(depth) {}
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  // Takes the subtree apart without recursion, however deep it is.
  ~RegKey();

  const std::u16string& name() const { return name_; }
  const std::vector<RegValue>& values() const { return values_; }
  const std::vector<std::unique_ptr<RegKey>>& subkeys() const { return subkeys_; }

  const RegValue* FindValue(std::u16string_view name) const;
  void SetValue(std::u16string_view name, std::uint32_t type, std::vector<std::uint8_t> data);
  bool DeleteValue(std::u16string_view name);

  RegKey* FindSubkey(std::u16string_view name) const;
  // A new subkey beyond kMaxDepth raises MachineError.
  RegKey& AddSubkey(std::u16string_view name);
  bool DeleteSubkey(std::u16string_view name);

  // A key is written to the file when it was listed there or created since.
  bool listed() const { return listed_; }
  void set_listed() { listed_ = true; }

 private:
  std::u16string name_;
  std::size_t depth_;
  bool listed_ = false;
  std::vector<RegValue> values_;
  std::vector<std::unique_ptr<RegKey>> subkeys_;
};

class RegistryStore {
 public:
  static constexpr std::u16string_view kRootName = u"HKEY_LOCAL_MACHINE";

  RegistryStore();

  // Reads a .reg file's bytes (UTF-8, or UTF-16LE with its byte-order mark).
  // A malformed file raises MachineError naming the source and line.
  static RegistryStore Parse(std::string_view bytes, const std::string& source);
  // The canonical text: UTF-8, LF line ends, keys in tree order.
  std::string Serialize() const;

  // Paths are relative to the hive root, backslash-separated, any case;
  // an empty path is the root itself.
  RegKey* FindKey(std::u16string_view path) const;
  // A path deeper than RegKey::kMaxDepth raises MachineError.
  RegKey& CreateKey(std::u16string_view path);
  bool DeleteKey(std::u16string_view path);

  RegKey& root() { return *root_; }

 private:
  std::unique_ptr<RegKey> root_;
};

// Strips an optional "HKEY_LOCAL_MACHINE\" or "HKLM\" prefix from a key path.
std::u16string_view StripHiveRoot(std::u16string_view path);

// One value as a line of a .reg file ("Name"=data), never wrapped.
std::string RegValueLine(const RegValue& value);

// Data of the string types: UTF-16LE ended by a zero character.
std::vector<std::uint8_t> StringData(std::u16string_view text);
// Data of a multi-string: each entry ended by a zero, the list by an empty entry.
std::vector<std::uint8_t> MultiStringData(const std::vector<std::u16string>& entries);
// The text of string data, when the data is exactly what StringData makes of
// a text that fits on one line (no zero, line break or unpaired surrogate).
std::optional<std::u16string> StringText(const std::vector<std::uint8_t>& data);
// The entries of multi-string data, when the data is exactly what
// MultiStringData makes of non-empty one-line entries.
std::optional<std::vector<std::u16string>> MultiStringEntries(const std::vector<std::uint8_t>& data);

}  // namespace vh
