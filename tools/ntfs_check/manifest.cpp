#include "manifest.h"

#include <charconv>
#include <vector>

namespace vh::ntfs_check {
namespace {

constexpr const char* kHeader = "ntfs-check manifest 1";

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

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

// Adds one line's content to the manifest; false when the line is malformed.
bool ParseLine(const std::string& line, Manifest& manifest) {
  const std::vector<std::string> fields = SplitTabs(line);
  std::string path;
  if (fields.size() < 2 || !Unescape(fields[1], path) || path.empty() || path[0] != '/') return false;
  if ((fields[0] == "dir" || fields[0] == "file") && fields.size() == 2) {
    return manifest.emplace(path, FileRecord{fields[0] == "dir", {}}).second;
  }
  if (fields[0] != "stream" || fields.size() != 5) return false;
  auto file = manifest.find(path);
  std::string name;
  StreamRecord stream;
  const std::string& size = fields[3];
  auto [end, status] = std::from_chars(size.data(), size.data() + size.size(), stream.size);
  if (file == manifest.end() || !Unescape(fields[2], name) || status != std::errc() ||
      end != size.data() + size.size() || stream.size < 0 || !IsDigest(fields[4])) {
    return false;
  }
  stream.sha256 = fields[4];
  return file->second.streams.emplace(name, stream).second;
}

}  // namespace

void WriteManifest(const Manifest& manifest, std::ostream& out) {
  out << kHeader << '\n';
  for (const auto& [path, file] : manifest) {
    out << (file.isDirectory ? "dir" : "file") << '\t' << Escape(path) << '\n';
    for (const auto& [name, stream] : file.streams) {
      out << "stream\t" << Escape(path) << '\t' << Escape(name) << '\t' << stream.size << '\t' << stream.sha256
          << '\n';
    }
  }
}

std::optional<Manifest> ReadManifest(std::istream& in, std::string& error) {
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    error = "not an ntfs-check manifest (the first line is not \"" + std::string(kHeader) + "\")";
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

}  // namespace vh::ntfs_check
