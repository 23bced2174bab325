/*
 * Writes and reads the manifest's tab-separated text. ManifestWriter emits a header, then an entry
 * line and its stream lines per Write, then a closing count. ManifestReader::Next turns the same
 * text back into one entry per call, checking the header, every field, the path order by
 * ComparePaths and the closing count. To see where an entry's streams end, it reads one line too
 * far and keeps that line pending for the next call. Errors name the bad line by number.
 */
#include "manifest.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <vector>

#include "path_order.h"

namespace vh::ntfs_check {
namespace {

// kOlderHeaders are recognized only so the reader can say to record again, instead of calling the
// file no manifest.
constexpr const char* kHeader = "ntfs-check manifest 3";
constexpr const char* kOlderHeaders[] = {"ntfs-check manifest 1", "ntfs-check manifest 2"};

// Only these four characters are escaped, so no field holds a tab or line end and SplitTabs and
// getline split correctly; "a<tab>b" becomes "a\tb".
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

// Accepts exactly what Escape produces: a lone trailing backslash or an unknown escape such as
// "\x" fails.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // The backslash was the last character, so the escape is cut off.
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

// Always yields at least one field (an empty line gives one empty field), so Next may read
// fields[0]; "a<tab><tab>b" gives "a", "" and "b".
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// The lowercase hex form of a SHA-256 digest: exactly 64 characters.
bool IsDigest(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The whole text must be a decimal number with nothing after it; empty text, a sign other than
// '-', an overflow and negative values all fail.
bool ParseCount(const std::string& text, std::int64_t& value) {
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Like ParseCount, but negative values pass, since times are signed.
bool ParseTime(const std::string& text, std::int64_t& value) {
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size();
}

// Exactly eight hex digits; from_chars also takes uppercase, though the writer emits lowercase.
bool ParseAttributes(const std::string& text, std::uint32_t& value) {
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return text.size() == 8 && status == std::errc() && end == text.data() + text.size();
}

// A path must be absolute.
bool ParsePath(const std::string& field, std::string& path) {
  return Unescape(field, path) && !path.empty() && path[0] == '/';
}

// Adds a stream line's stream to the entry; false when the line is malformed
// or belongs to another entry.
bool ParseStream(const std::vector<std::string>& fields, ManifestEntry& entry) {
  std::string path, name;
  StreamRecord stream;
  if (fields.size() != 5 || !ParsePath(fields[1], path) || path != entry.path || !Unescape(fields[2], name) ||
      !ParseCount(fields[3], stream.size) || !IsDigest(fields[4])) {
    return false;
  }
  stream.sha256 = fields[4];
  // emplace fails for a name already present, so a repeated stream name makes the line malformed.
  return entry.streams.emplace(name, stream).second;
}

// Reads an entry line "dir|file PATH CREATION MODIFICATION MFTCHANGE ACCESS ATTRIBUTES".
bool ParseEntry(const std::vector<std::string>& fields, ManifestEntry& entry) {
  if (fields.size() != 7 || (fields[0] != "dir" && fields[0] != "file") || !ParsePath(fields[1], entry.path)) {
    return false;
  }
  entry.isDirectory = fields[0] == "dir";
  FileTimes& times = entry.times;
  return ParseTime(fields[2], times.creation) && ParseTime(fields[3], times.dataModification) &&
         ParseTime(fields[4], times.mftChange) && ParseTime(fields[5], times.access) &&
         ParseAttributes(fields[6], entry.attributes);
}

// The fixed eight-digit form ParseAttributes requires; nine bytes leave room for the terminator.
std::string AttributesText(std::uint32_t attributes) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", attributes);
  return text;
}

}  // namespace

ManifestWriter::ManifestWriter(std::ostream& out) : out_(out) { out_ << kHeader << '\n'; }

void ManifestWriter::Write(const ManifestEntry& entry) {
  const std::string path = Escape(entry.path);
  const FileTimes& times = entry.times;
  out_ << (entry.isDirectory ? "dir" : "file") << '\t' << path << '\t' << times.creation << '\t'
       << times.dataModification << '\t' << times.mftChange << '\t' << times.access << '\t'
       << AttributesText(entry.attributes) << '\n';
  for (const auto& [name, stream] : entry.streams) {
    // The path escaped once for the entry line is reused here; the reader unescapes it and
    // requires it to equal the entry's path.
    out_ << "stream\t" << path << '\t' << Escape(name) << '\t' << stream.size << '\t' << stream.sha256 << '\n';
  }
  // Counted for the closing line.
  ++entries_;
}

void ManifestWriter::Finish() { out_ << "end\t" << entries_ << '\n'; }

bool ManifestReader::Fail(const std::string& why, std::string& error) {
  error = "line " + std::to_string(lineNumber_) + " " + why;
  return false;
}

// Reads the next line into line_; false at the end of the text, with error
// set when the last line lacks its line feed (the file was cut short).
bool ManifestReader::ReadLine(std::string& error) {
  // getline fails only when nothing at all is left.
  if (!std::getline(in_, line_)) return false;
  ++lineNumber_;
  // A line read up to the end of the stream had no line feed; it stays in line_ and the caller
  // gets false with error set.
  if (in_.eof()) return Fail("is cut short (it has no line end)", error);
  return true;
}

bool ManifestReader::ReadHeader(std::string& error) {
  const bool read = ReadLine(error);
  // A first line that is the exact header but lacks its line feed keeps ReadLine's cut-short
  // message; any other failed or wrong first line falls through to the messages below.
  if (!read && !error.empty() && line_ == kHeader) return false;
  const auto older = std::find(std::begin(kOlderHeaders), std::end(kOlderHeaders), line_);
  if (read && older != std::end(kOlderHeaders)) {
    error = "written by an older ntfs-check (\"" + line_ + "\"); record the image again";
  } else if (!read || line_ != kHeader) {
    error = "not an ntfs-check manifest (the first line is not \"" + std::string(kHeader) + "\")";
  }
  return error.empty();
}

std::optional<ManifestEntry> ManifestReader::Next(std::string& error) {
  error.clear();
  // The header is read only on the first call, while no line has been counted.
  if (lineNumber_ == 0 && !ReadHeader(error)) return std::nullopt;
  // After the closing line every call returns nullopt with an empty error, which ends reading
  // loops.
  if (ended_) return std::nullopt;
  // When pending_ is set, line_ already holds the entry line that the previous call's stream loop
  // stopped at.
  if (!pending_ && !ReadLine(error)) {
    // A clean end of text before the "end" line means the manifest was cut short.
    if (error.empty())
      error = "ends after line " + std::to_string(lineNumber_) + " without its closing line (cut short?)";
    return std::nullopt;
  }
  pending_ = false;
  std::vector<std::string> fields = SplitTabs(line_);
  std::int64_t count = 0;
  // For example, "end<tab>3" after two entries reports "closes 3 entries but 2 came before it".
  if (fields[0] == "end" && fields.size() == 2 && ParseCount(fields[1], count)) {
    if (count != entries_) {
      Fail("closes " + std::to_string(count) + " entries but " + std::to_string(entries_) + " came before it", error);
    } else if (std::string more; std::getline(in_, more)) {
      ++lineNumber_;
      Fail("follows the closing line", error);
    }
    // Set even on an error, so later calls stop without reading on.
    ended_ = true;
    return std::nullopt;
  }
  ManifestEntry entry;
  // A stray stream line or any unknown line is reported here as malformed.
  if (!ParseEntry(fields, entry)) {
    Fail("is malformed", error);
    return std::nullopt;
  }
  // Paths must strictly increase, so a repeated path is rejected as well.
  if (entries_ > 0 && ComparePaths(previousPath_, entry.path) >= 0) {
    Fail("is out of order or repeated (" + entry.path + " after " + previousPath_ + ")", error);
    return std::nullopt;
  }
  // Stream lines are taken until a line of another kind, which stays pending; at a clean end of
  // text the entry is still returned and the next call reports the missing closing line.
  while (ReadLine(error)) {
    fields = SplitTabs(line_);
    if (fields[0] != "stream") {
      pending_ = true;
      break;
    }
    if (!ParseStream(fields, entry)) {
      Fail("is malformed", error);
      return std::nullopt;
    }
  }
  // Set when a stream line was cut short.
  if (!error.empty()) return std::nullopt;
  ++entries_;
  previousPath_ = entry.path;
  return entry;
}

}  // namespace vh::ntfs_check
