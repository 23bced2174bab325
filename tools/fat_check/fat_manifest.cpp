/*
 * Writes a Manifest as line-based, tab-separated text and parses it back. WriteManifest emits the
 * header, then one line per entry in path order, escaping paths and short names only. ReadManifest
 * demands the exact header and passes each following line to ParseLine. ParseLine checks the field
 * count for the line's kind, unescapes the names, parses the size, validates the digest and
 * refuses repeated paths. Attributes and times are written and read verbatim.
 */
#include "fat_manifest.h"

#include <charconv>
#include <vector>

namespace vh::fat_check {
namespace {

constexpr const char* kHeader = "fat-check manifest 1";

// Escapes the characters that would split a field or a line, plus backslash itself so that
// Unescape can undo it. For example, a tab inside a name becomes backslash followed by t.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Inverse of Escape. A trailing lone backslash or an unknown escape letter makes the line
// malformed.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

// Empty fields are kept: "a\t\tb" yields "a", "", "b", so an empty attributes field still counts.
// An empty line yields one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

bool IsDigest(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool ParseLine(const std::string& line, Manifest& manifest) {
  const std::vector<std::string> fields = SplitTabs(line);
  if (fields.empty()) return false;
  const bool isDirectory = fields[0] == "dir";
  // Directories have five fields and files seven; any other kind word or count is malformed.
  if (!(isDirectory && fields.size() == 5) && !(fields[0] == "file" && fields.size() == 7)) return false;
  std::string path;
  FileRecord record;
  record.isDirectory = isDirectory;
  // The path must be absolute, starting with '/'. Only the path and short name are unescaped.
  if (!Unescape(fields[1], path) || path.empty() || path[0] != '/' || !Unescape(fields[2], record.shortName)) {
    return false;
  }
  record.attributes = fields[3];
  record.modified = fields[4];
  if (!isDirectory) {
    const std::string& size = fields[5];
    // from_chars must consume the whole field, so "12x", an empty field or a minus sign fail, and
    // so does a value beyond 64 bits.
    auto [end, status] = std::from_chars(size.data(), size.data() + size.size(), record.size);
    if (status != std::errc() || end != size.data() + size.size() || !IsDigest(fields[6])) return false;
    record.sha256 = fields[6];
  }
  // emplace fails on a path already present, so a repeated path counts as a malformed line.
  return manifest.emplace(path, record).second;
}

}  // namespace

void WriteManifest(const Manifest& manifest, std::ostream& out) {
  out << kHeader << '\n';
  for (const auto& [path, file] : manifest) {
    out << (file.isDirectory ? "dir" : "file") << '\t' << Escape(path) << '\t' << Escape(file.shortName) << '\t'
        << file.attributes << '\t' << file.modified;
    if (!file.isDirectory) out << '\t' << file.size << '\t' << file.sha256;
    out << '\n';
  }
}

std::optional<Manifest> ReadManifest(std::istream& in, std::string& error) {
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    error = "not a fat-check manifest";
    return std::nullopt;
  }
  Manifest manifest;
  for (int number = 2; std::getline(in, line); ++number) {
    if (!ParseLine(line, manifest)) {
      error = "line " + std::to_string(number) + " is malformed";
      return std::nullopt;
    }
  }
  return manifest;
}

}  // namespace vh::fat_check
