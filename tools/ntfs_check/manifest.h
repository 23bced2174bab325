// The manifest of a volume's files: every directory and file by path with
// its four $STANDARD_INFORMATION times and its attribute flags, and every
// data stream of each with its size and SHA-256, written and read one
// entry at a time in the order of the tree walk, so neither side holds more
// than one file's streams.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace vh::ntfs_check {

struct StreamRecord {
  std::int64_t size = 0;
  std::string sha256;
};

// NT times: 100-nanosecond intervals since 1601-01-01 UTC.
struct FileTimes {
  std::int64_t creation = 0;
  std::int64_t dataModification = 0;
  std::int64_t mftChange = 0;
  std::int64_t access = 0;
  bool operator==(const FileTimes&) const = default;
};

struct ManifestEntry {
  std::string path;
  bool isDirectory = false;
  std::map<std::string, StreamRecord> streams;  // by stream name, "" for the unnamed stream
  FileTimes times;
  std::uint32_t attributes = 0;  // the file attribute flags
};

// Text form: a header line, then per entry a line "dir PATH TIMES ATTRIBUTES"
// or "file PATH TIMES ATTRIBUTES" (the creation, data modification, MFT change
// and access times in decimal, the attributes in eight hex digits) followed by a line "stream PATH NAME SIZE SHA256"
// per stream, entries in walk order (ComparePaths); last a line "end COUNT" with the number of entries, so a manifest
// cut short is told from a whole one. Fields are separated by tabs, with backslash, tab, carriage return and line feed
// in names escaped.
class ManifestWriter {
 public:
  // Writes the header.
  explicit ManifestWriter(std::ostream& out);
  // Entries must come in walk order.
  void Write(const ManifestEntry& entry);
  // Writes the closing line.
  void Finish();

 private:
  std::ostream& out_;
  std::int64_t entries_ = 0;
};

class ManifestReader {
 public:
  explicit ManifestReader(std::istream& in) : in_(in) {}
  // The next entry; nullopt after the last one, or with error set naming the
  // first bad line when the text is damaged, out of order or cut short.
  std::optional<ManifestEntry> Next(std::string& error);

 private:
  bool ReadHeader(std::string& error);
  bool ReadLine(std::string& error);
  bool Fail(const std::string& why, std::string& error);

  std::istream& in_;
  std::string line_;  // the line read last, not yet taken
  int lineNumber_ = 0;
  bool pending_ = false;
  bool ended_ = false;
  std::int64_t entries_ = 0;
  std::string previousPath_;
};

}  // namespace vh::ntfs_check
