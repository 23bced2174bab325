/*
 * Builds a resource section from a flat list of resources. BuildResourceSection groups them into
 * three nested maps (type, then name, then language), each ordered by KeyOrder.
 * SectionWriter::Layout gives every table, data entry, name string and data block a section offset
 * by walking the tree in a fixed order. Write then fills one table per level with entries pointing
 * at the next level's offsets, and WriteData fills the data entries and copies each resource's
 * bytes. Write must run after Layout, since it only writes into the buffer Layout sized.
 */
#include "resource_section.h"

#include "text/utf.h"
#include "resources/resource_format.h"

#include <cstring>
#include <map>

namespace vh::rc {
namespace {

using win32::ResourceKey;

struct KeyOrder {
  bool operator()(const ResourceKey& a, const ResourceKey& b) const {
    // Named keys sort before numbered ones, and names compare by their upper-case form, so two
    // names that differ only in case share one map slot.
    if (a.isName != b.isName) return a.isName;
    return a.isName ? UpcaseString(a.name) < UpcaseString(b.name) : a.id < b.id;
  }
};

using LanguageTable = std::map<WORD, const Resource*>;
using NameTable = std::map<ResourceKey, LanguageTable, KeyOrder>;
using TypeTable = std::map<ResourceKey, NameTable, KeyOrder>;

DWORD TableSize(std::size_t entries) {
  return static_cast<DWORD>(sizeof(IMAGE_RESOURCE_DIRECTORY) + entries * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
}

// Rounds up to a multiple: AlignUp(13, 8) is 16, and AlignUp(16, 8) stays 16.
DWORD AlignUp(DWORD value, DWORD alignment) { return (value + alignment - 1) / alignment * alignment; }

class SectionWriter {
 public:
  explicit SectionWriter(const TypeTable& types) : types_(types) {}

  std::vector<BYTE> Write() {
    Layout();
    // Tables and data entries lie in the order the tree is walked, so the
    // targets of one level are the starts of the next, in order.
    const std::vector<DWORD> typeTargets = AsDirectories(nameTables_);
    // Entries of name tables point at language tables with the directory flag set. Entries of
    // language tables point at data entries, which carry no flag.
    const std::vector<DWORD> nameTargets = AsDirectories(languageTables_);
    WriteTable(0, types_, typeTargets.data());
    // Each table uses as many targets as it has entries. Walking the tree in the same order as
    // Layout keeps each target lined up with its entry.
    const DWORD* nextName = nameTargets.data();
    const DWORD* nextLanguage = dataEntries_.data();
    std::size_t nameTable = 0;
    std::size_t languageTable = 0;
    for (const auto& [type, names] : types_) {
      WriteTable(nameTables_[nameTable++], names, nextName);
      nextName += names.size();
      for (const auto& [name, languages] : names) {
        WriteTable(languageTables_[languageTable++], languages, nextLanguage);
        nextLanguage += languages.size();
      }
    }
    WriteData();
    return std::move(bytes_);
  }

 private:
  // Works out where each table, data entry, name and resource starts.
  void Layout() {
    // The type table sits at offset 0 and is followed by all name tables, then all language
    // tables, then data entries. For one type, one name and one language, the name table starts at
    // TableSize(1), the language table at twice that, and the data entry at three times that.
    DWORD at = TableSize(types_.size());
    for (const auto& [type, names] : types_) {
      nameTables_.push_back(at);
      at += TableSize(names.size());
    }
    for (const auto& [type, names] : types_) {
      for (const auto& [name, languages] : names) {
        languageTables_.push_back(at);
        at += TableSize(languages.size());
      }
    }
    for (const auto& [type, names] : types_) {
      for (const auto& [name, languages] : names) {
        for (std::size_t i = 0; i < languages.size(); ++i) {
          dataEntries_.push_back(at);
          at += sizeof(IMAGE_RESOURCE_DATA_ENTRY);
        }
      }
    }
    // Layout adds up type and name string sizes in a different order from the one NameField writes
    // them in. Only the total matters, and every occurrence of a name is counted and written once.
    nextString_ = at;
    for (const auto& [type, names] : types_) {
      at += NameSize(type);
      for (const auto& [name, languages] : names) at += NameSize(name);
    }
    for (const auto& [type, names] : types_) {
      for (const auto& [name, languages] : names) {
        for (const auto& [language, resource] : languages) {
          // Each resource's data starts on an 8-byte boundary. The gaps stay zero because bytes_
          // is zero-filled below.
          at = AlignUp(at, 8);
          dataAt_.push_back(at);
          at += static_cast<DWORD>(resource->data.size());
        }
      }
    }
    // The buffer is sized and zeroed once here. Put never grows it, so every later write must fall
    // inside the offsets Layout gave out.
    bytes_.assign(at, 0);
  }

  static std::vector<DWORD> AsDirectories(std::vector<DWORD> offsets) {
    for (DWORD& offset : offsets) offset |= IMAGE_RESOURCE_DATA_IS_DIRECTORY;
    return offsets;
  }

  // A name takes a 16-bit length followed by UTF-16 code units, with no terminator: "ABC" takes 2
  // + 6 = 8 bytes. A numbered key takes no room.
  static DWORD NameSize(const ResourceKey& key) {
    return key.isName ? static_cast<DWORD>(sizeof(WORD) + key.name.size() * sizeof(char16_t)) : 0;
  }

  void Put(DWORD offset, const void* source, std::size_t size) {
    if (size != 0) std::memcpy(bytes_.data() + offset, source, size);
  }

  // The entry's Name field: the number, or the offset of the name, which is
  // written at the next free place for names.
  DWORD NameField(const ResourceKey& key) {
    if (!key.isName) return key.id;
    const DWORD at = nextString_;
    const auto length = static_cast<WORD>(key.name.size());
    Put(at, &length, sizeof(length));
    Put(at + sizeof(WORD), key.name.data(), key.name.size() * sizeof(char16_t));
    nextString_ += NameSize(key);
    return at | IMAGE_RESOURCE_NAME_IS_STRING;
  }

  static ResourceKey KeyOf(const ResourceKey& key) { return key; }
  // A language number is wrapped as a numbered key so that one WriteTable serves all three levels.
  static ResourceKey KeyOf(WORD language) { return ResourceKey{false, language, {}}; }

  template <typename Table>
  void WriteTable(DWORD offset, const Table& table, const DWORD* targets) {
    IMAGE_RESOURCE_DIRECTORY header{};
    for (const auto& [key, child] : table) {
      // Named and numbered entries are counted apart. KeyOrder already places the named ones
      // first, which matches the order the entries are written in.
      ++(KeyOf(key).isName ? header.NumberOfNamedEntries : header.NumberOfIdEntries);
    }
    Put(offset, &header, sizeof(header));
    DWORD at = offset + sizeof(header);
    for (const auto& [key, child] : table) {
      // Takes one target for each entry, so the caller must supply at least table.size() of them.
      const IMAGE_RESOURCE_DIRECTORY_ENTRY entry{NameField(KeyOf(key)), *targets++};
      Put(at, &entry, sizeof(entry));
      at += sizeof(entry);
    }
  }

  void WriteData() {
    std::size_t i = 0;
    for (const auto& [type, names] : types_) {
      for (const auto& [name, languages] : names) {
        for (const auto& [language, resource] : languages) {
          // The data entry holds the data's offset within the section and its size. The last two
          // fields are left zero.
          const IMAGE_RESOURCE_DATA_ENTRY entry{dataAt_[i], static_cast<DWORD>(resource->data.size()), 0, 0};
          Put(dataEntries_[i], &entry, sizeof(entry));
          Put(dataAt_[i], resource->data.data(), resource->data.size());
          ++i;
        }
      }
    }
  }

  const TypeTable& types_;
  std::vector<BYTE> bytes_;
  std::vector<DWORD> nameTables_, languageTables_, dataEntries_, dataAt_;
  DWORD nextString_ = 0;
};

}  // namespace

std::vector<BYTE> BuildResourceSection(const std::vector<Resource>& resources) {
  TypeTable types;
  // A second resource with the same type, name and language replaces the first pointer. The
  // pointers refer into resources, which outlives Write because Write runs within this call.
  for (const Resource& resource : resources) types[resource.type][resource.name][resource.language] = &resource;
  return SectionWriter(types).Write();
}

}  // namespace vh::rc
