// The manifest of a volume's files: every directory and file by path and
// every data stream of each with its size and SHA-256. A directory's entries
// are the paths listed below it.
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

struct FileRecord {
  bool isDirectory = false;
  std::map<std::string, StreamRecord> streams;  // by stream name, "" for the unnamed stream
};

using Manifest = std::map<std::string, FileRecord>;  // by path

// Text form: a header line, then per file a line "dir PATH" or "file PATH"
// and per stream "stream PATH NAME SIZE SHA256", fields separated by tabs,
// with backslash, tab, carriage return and line feed in names escaped.
void WriteManifest(const Manifest& manifest, std::ostream& out);

// The manifest, or nullopt with error naming the first bad line.
std::optional<Manifest> ReadManifest(std::istream& in, std::string& error);

}  // namespace vh::ntfs_check
