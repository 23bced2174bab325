#include "manifest_compare.h"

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

std::string Kind(const FileRecord& file) { return file.isDirectory ? "directory" : "file"; }

std::string StreamLabel(const std::string& path, const std::string& stream) {
  return stream.empty() ? path : path + ":" + stream;
}

void CompareStreams(const std::string& path, const FileRecord& recorded, const FileRecord& now,
                    std::vector<std::string>& problems) {
  for (const auto& [name, stream] : recorded.streams) {
    const std::string label = StreamLabel(path, name);
    auto found = now.streams.find(name);
    if (found == now.streams.end()) {
      problems.push_back("missing stream: " + label);
    } else if (found->second.size != stream.size) {
      problems.push_back(label + ": size is " + std::to_string(found->second.size) + " bytes, was " +
                         std::to_string(stream.size));
    } else if (found->second.sha256 != stream.sha256) {
      problems.push_back(label + ": content differs (SHA-256 " + found->second.sha256 + ", was " + stream.sha256 +
                         ")");
    }
  }
  for (const auto& [name, stream] : now.streams) {
    if (recorded.streams.count(name) == 0) problems.push_back("added stream: " + StreamLabel(path, name));
  }
}

}  // namespace

void CompareManifests(const Manifest& recorded, const Manifest& now, const std::set<std::string>& ignored,
                      std::vector<std::string>& problems) {
  for (const auto& [path, file] : recorded) {
    if (IsIgnored(path, ignored)) continue;
    auto found = now.find(path);
    if (found == now.end()) {
      problems.push_back("missing " + Kind(file) + ": " + path);
    } else if (found->second.isDirectory != file.isDirectory) {
      problems.push_back(path + ": is a " + Kind(found->second) + ", was a " + Kind(file));
    } else {
      CompareStreams(path, file, found->second, problems);
    }
  }
  for (const auto& [path, file] : now) {
    if (!IsIgnored(path, ignored) && recorded.count(path) == 0) {
      problems.push_back("added " + Kind(file) + ": " + path);
    }
  }
}

}  // namespace vh::ntfs_check
