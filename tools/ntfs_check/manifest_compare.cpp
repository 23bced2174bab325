#include "manifest_compare.h"

#include <algorithm>

#include "path_order.h"

namespace vh::ntfs_check {
namespace {

bool IsIgnored(const std::string& path, const std::set<std::string>& ignored) {
  for (const std::string& prefix : ignored) {
    if (path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                           (prefix == "/" || path[prefix.size()] == '/'))) {
      return true;
    }
  }
  return false;
}

std::string Kind(const ManifestEntry& entry) { return entry.isDirectory ? "directory" : "file"; }

std::string StreamLabel(const std::string& path, const std::string& stream) {
  return stream.empty() ? path : path + ":" + stream;
}

using Lines = std::vector<std::pair<std::string, std::string>>;

void CompareStreams(const ManifestEntry& recorded, const ManifestEntry& now, Lines& lines) {
  const std::string& path = recorded.path;
  for (const auto& [name, stream] : recorded.streams) {
    const std::string label = StreamLabel(path, name);
    auto found = now.streams.find(name);
    if (found == now.streams.end()) {
      lines.emplace_back(path, "missing stream: " + label);
    } else if (found->second.size != stream.size) {
      lines.emplace_back(path, label + ": size is " + std::to_string(found->second.size) + " bytes, was " +
                                   std::to_string(stream.size));
    } else if (found->second.sha256 != stream.sha256) {
      lines.emplace_back(path,
                         label + ": content differs (SHA-256 " + found->second.sha256 + ", was " + stream.sha256 + ")");
    }
  }
  for (const auto& [name, stream] : now.streams) {
    if (recorded.streams.count(name) == 0) lines.emplace_back(path, "added stream: " + StreamLabel(path, name));
  }
}

// The lines in the byte order of their paths, lines of one path as they came.
void AppendByPath(Lines& lines, std::vector<std::string>& problems) {
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [path, line] : lines) problems.push_back(std::move(line));
}

}  // namespace

ManifestComparison::ManifestComparison(ManifestReader& recorded, const std::set<std::string>& ignored)
    : recorded_(recorded), ignored_(ignored) {
  Advance();
}

void ManifestComparison::Advance() {
  std::string error;
  next_ = recorded_.Next(error);
}

void ManifestComparison::Missing(const ManifestEntry& recorded) {
  if (!IsIgnored(recorded.path, ignored_))
    aboutRecorded_.emplace_back(recorded.path, "missing " + Kind(recorded) + ": " + recorded.path);
}

void ManifestComparison::Added(const ManifestEntry& now) {
  if (!IsIgnored(now.path, ignored_)) aboutAdded_.emplace_back(now.path, "added " + Kind(now) + ": " + now.path);
}

void ManifestComparison::Matched(const ManifestEntry& recorded, const ManifestEntry& now) {
  if (IsIgnored(recorded.path, ignored_)) return;
  if (now.isDirectory != recorded.isDirectory) {
    aboutRecorded_.emplace_back(recorded.path, recorded.path + ": is a " + Kind(now) + ", was a " + Kind(recorded));
  } else {
    CompareStreams(recorded, now, aboutRecorded_);
  }
}

void ManifestComparison::Now(const ManifestEntry& now) {
  while (next_ && ComparePaths(next_->path, now.path) < 0) {
    Missing(*next_);
    Advance();
  }
  if (next_ && next_->path == now.path) {
    Matched(*next_, now);
    Advance();
  } else {
    Added(now);
  }
}

void ManifestComparison::Finish(std::vector<std::string>& problems) {
  for (; next_; Advance()) Missing(*next_);
  AppendByPath(aboutRecorded_, problems);
  AppendByPath(aboutAdded_, problems);
}

}  // namespace vh::ntfs_check
