/*
 * Walks a FAT directory tree depth first from the root and flattens it into a Tree of entries and
 * problem lines. Walker reads each directory's bytes, either the fixed FAT16 root area or a
 * cluster chain. ReadDirectory decodes the 32-byte slots and uses LongNameCollector to assemble
 * long names from the slots before each short entry. AddEntry follows each entry's chain, records
 * the entry, and descends into a directory only if its first cluster has not been walked. The
 * walked_ set stops a second entry naming the same directory, or one naming the root, from being
 * read again.
 */
#include "fat_tree.h"

#include <set>

namespace vh::fat {
namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr std::uint8_t kLongNameAttributes = 0x0F;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kLastLongPiece = 0x40;
constexpr std::uint8_t kLowerCaseBase = 0x08;
constexpr std::uint8_t kLowerCaseExtension = 0x10;
constexpr int kCharsPerLongPiece = 13;
// Byte offsets of the 13 UTF-16 units in a long-name slot: five, then six, then two.
constexpr std::size_t kLongCharOffsets[kCharsPerLongPiece] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

std::uint32_t Le16(const std::uint8_t* b) { return static_cast<std::uint32_t>(b[0] | b[1] << 8); }
std::uint32_t Le32(const std::uint8_t* b) { return Le16(b) | Le16(b + 2) << 16; }

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Utf16ToUtf8(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t code = units[i];
    // A high surrogate followed by a low one joins into one code point, so D83D DE00 gives
    // 0x1F600; a lone surrogate is encoded as it stands, as three bytes.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::uint8_t ShortNameChecksum(const std::uint8_t* name11) {
  std::uint8_t sum = 0;
  // Rotates the sum right by one bit and adds each of the 11 name and extension bytes; every
  // long-name slot carries this sum in its byte 13.
  for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

std::string Trimmed(const std::uint8_t* bytes, std::size_t count, bool lower) {
  std::string text(reinterpret_cast<const char*>(bytes), count);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // A stored first byte of 0x05 stands for a real 0xE5, since 0xE5 in that place marks a deleted
  // entry.
  if (!text.empty() && static_cast<std::uint8_t>(text[0]) == 0x05) text[0] = static_cast<char>(kDeleted);
  if (lower) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return text;
}

std::string ShortName(const std::uint8_t* entry, bool applyCaseFlags) {
  // Byte 12 lowers the base name with 0x08 and the extension with 0x10; with applyCaseFlags false
  // the name comes back as stored.
  const std::uint8_t flags = applyCaseFlags ? entry[12] : 0;
  std::string name = Trimmed(entry, 8, (flags & kLowerCaseBase) != 0);
  const std::string extension = Trimmed(entry + 8, 3, (flags & kLowerCaseExtension) != 0);
  // A name without an extension gets no dot.
  return extension.empty() ? name : name + "." + extension;
}

// The pieces of a long name gathered before the short entry they belong to.
class LongNameCollector {
 public:
  void Add(const std::uint8_t* entry) {
    // The low five bits give the piece's number. The slot flagged 0x40 holds the last piece but
    // comes first on disk, so it sizes pieces_ and sets the checksum. Each later slot must count
    // down by one and carry the same checksum, or the gathered name is dropped.
    const int order = entry[0] & 0x1F;
    if ((entry[0] & kLastLongPiece) != 0) {
      pieces_.assign(static_cast<std::size_t>(order), std::u16string());
      checksum_ = entry[13];
      expected_ = order;
    } else if (order != expected_ || entry[13] != checksum_) {
      Clear();
      return;
    }
    // A piece number of 0, or a slot with no name begun, discards the collection.
    if (order == 0 || pieces_.empty()) return Clear();
    std::u16string piece;
    for (std::size_t offset : kLongCharOffsets) {
      const auto unit = static_cast<char16_t>(Le16(entry + offset));
      // Units stop at a 0 terminator or at 0xFFFF padding.
      if (unit == 0 || unit == 0xFFFF) break;
      piece += unit;
    }
    pieces_[static_cast<std::size_t>(order - 1)] = piece;
    expected_ = order - 1;
  }
  // The long name, when a whole one was gathered for this short entry.
  std::string Take(const std::uint8_t* shortEntry) {
    std::string name;
    // The name is kept only when every piece down to 1 arrived (expected_ is 0) and the checksum
    // matches the short entry's 11 name bytes; the collector is cleared either way.
    if (!pieces_.empty() && expected_ == 0 && checksum_ == ShortNameChecksum(shortEntry)) {
      std::u16string units;
      for (const std::u16string& piece : pieces_) units += piece;
      name = Utf16ToUtf8(units);
    }
    Clear();
    return name;
  }
  void Clear() {
    pieces_.clear();
    // -1 means no name is in progress, so a slot without the 0x40 flag cannot match it.
    expected_ = -1;
  }

 private:
  std::vector<std::u16string> pieces_;
  std::uint8_t checksum_ = 0;
  int expected_ = -1;
};

class Walker {
 public:
  explicit Walker(const FatImage& image) : image_(image), g_(image.geometry()) {}

  Tree Walk() {
    TreeEntry root;
    root.path = "/";
    root.isDirectory = true;
    root.attributes = kAttrDirectory;
    std::vector<std::uint8_t> bytes;
    // On FAT32 the root is a cluster chain; on FAT16 it is rootEntries slots at rootDirOffset, and
    // the root's chain stays empty.
    if (g_.fatBits == 32) {
      root.firstCluster = g_.rootCluster;
      root.chain = FollowChain(image_, g_.rootCluster);
      if (root.chain.end != ChainEnd::kComplete) tree_.problems.push_back("/: " + DescribeBreak(root.chain));
      bytes = ReadChain(root.chain, "/");
    } else {
      bytes.resize(static_cast<std::size_t>(g_.rootEntries) * kEntryBytes);
      std::string error;
      if (!image_.Read(g_.rootDirOffset, bytes, error)) {
        tree_.problems.push_back("/: " + error);
        bytes.clear();
      }
    }
    tree_.entries.push_back(root);
    // Marking the root's first cluster keeps an entry that points back to the root from being
    // walked again.
    if (!root.chain.clusters.empty()) walked_.insert(root.chain.clusters.front());
    // The empty prefix gives the root's children paths such as "/name".
    ReadDirectory(bytes, "");
    return std::move(tree_);
  }

 private:
  std::vector<std::uint8_t> ReadChain(const Chain& chain, const std::string& path) {
    std::vector<std::uint8_t> bytes(chain.clusters.size() * g_.clusterBytes);
    std::string error;
    for (std::size_t i = 0; i < chain.clusters.size(); ++i) {
      std::span<std::uint8_t> cluster(bytes.data() + i * g_.clusterBytes, g_.clusterBytes);
      if (!image_.Read(g_.ClusterOffset(chain.clusters[i]), cluster, error)) {
        tree_.problems.push_back(path + ": " + error);
        // Only the clusters read in full are kept, and the directory is still decoded from them.
        bytes.resize(i * g_.clusterBytes);
        break;
      }
    }
    return bytes;
  }

  void ReadDirectory(const std::vector<std::uint8_t>& bytes, const std::string& prefix) {
    LongNameCollector longName;
    for (std::size_t at = 0; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
      const std::uint8_t* raw = bytes.data() + at;
      // A first byte of 0 ends the directory, and a deleted slot drops any long name in progress.
      if (raw[0] == 0) break;
      if (raw[0] == kDeleted) {
        longName.Clear();
        continue;
      }
      // Long-name slots carry attributes 0x0F in the low six bits.
      if ((raw[11] & 0x3F) == kLongNameAttributes) {
        longName.Add(raw);
        continue;
      }
      // The long name is taken before the label and dot checks, so those entries still use up any
      // pending pieces.
      std::string longText = longName.Take(raw);
      if ((raw[11] & kAttrVolumeLabel) != 0) continue;
      const std::string stored = ShortName(raw, false);
      // Skipping "." and ".." keeps the walk from listing them or descending into the directory
      // itself or its parent.
      if (stored == "." || stored == "..") continue;
      TreeEntry entry;
      entry.shortName = stored;
      entry.longName = longText;
      entry.attributes = raw[11];
      entry.isDirectory = (raw[11] & kAttrDirectory) != 0;
      // Only FAT32 keeps the high 16 bits of the first cluster, at offset 20.
      entry.firstCluster = Le16(raw + 26) | (g_.fatBits == 32 ? Le16(raw + 20) << 16 : 0);
      entry.size = Le32(raw + 28);
      // The path uses the long name, else the short name with its case flags applied.
      entry.path = prefix + "/" + (longText.empty() ? ShortName(raw, true) : longText);
      AddEntry(std::move(entry));
    }
  }

  void AddEntry(TreeEntry entry) {
    // A first cluster of 0 means no chain, which is a problem only for a directory or for a
    // nonzero size.
    if (entry.firstCluster != 0) {
      entry.chain = FollowChain(image_, entry.firstCluster);
      if (entry.chain.end != ChainEnd::kComplete)
        tree_.problems.push_back(entry.path + ": " + DescribeBreak(entry.chain));
    } else if (entry.isDirectory) {
      tree_.problems.push_back(entry.path + ": a directory without clusters");
    } else if (entry.size != 0) {
      tree_.problems.push_back(entry.path + ": " + std::to_string(entry.size) + " bytes but no clusters");
    }
    const bool descend = entry.isDirectory && !entry.chain.clusters.empty();
    // insert reports false when an earlier entry already walked this first cluster.
    const bool firstVisit = descend && walked_.insert(entry.firstCluster).second;
    if (descend && !firstVisit) tree_.problems.push_back(entry.path + ": a directory that another entry already names");
    // The path and chain are copied because entry is moved into tree_, and the recursion below
    // adds more entries.
    const std::string path = entry.path;
    const Chain chain = entry.chain;
    tree_.entries.push_back(std::move(entry));
    if (firstVisit) ReadDirectory(ReadChain(chain, path), path);
  }

  const FatImage& image_;
  const FatGeometry& g_;
  Tree tree_;
  std::set<std::uint32_t> walked_;
};

}  // namespace

// One Walker serves a single walk, since Walk moves its tree out.
Tree WalkTree(const FatImage& image) { return Walker(image).Walk(); }

}  // namespace vh::fat
