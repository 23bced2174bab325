// The manifest of a FAT volume's files as mtools reads them: every directory
// and file by path (long names where there are) with its short name,
// attributes and modification time, and every file's size and SHA-256.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace vh::fat_check {

struct FileRecord {
  bool isDirectory = false;
  std::string shortName;   // as mdir shows it, "AVERYL~1.TXT"
  std::string attributes;  // mattrib's letters in the order A, S, H, R ("AH", "" for none)
  std::string modified;  // "2020-01-01 00:00:00" (files, from mcopy -m) or "2020-01-01 00:00" (directories, from mdir)
  std::uint64_t size = 0;  // files only
  std::string sha256;      // files only
};

using Manifest = std::map<std::string, FileRecord>;  // by path

// Text form: a header line, then a line per directory "dir PATH SHORT ATTRIBUTES TIME" and per file
// "file PATH SHORT ATTRIBUTES TIME SIZE SHA256", fields separated by tabs, with backslash, tab,
// carriage return and line feed in names escaped.
void WriteManifest(const Manifest& manifest, std::ostream& out);

// The manifest, or nullopt with error naming the first bad line.
std::optional<Manifest> ReadManifest(std::istream& in, std::string& error);

}  // namespace vh::fat_check
