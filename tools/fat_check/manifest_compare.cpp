/*
 * Turns two manifests into problem lines. Each recorded path is looked up in the current manifest
 * and reported as missing, as having changed kind, or field by field. Then each current path
 * absent from the record is reported as added. IsIgnored filters both passes.
 */
#include "manifest_compare.h"

namespace vh::fat_check {
namespace {

// A prefix matches itself and paths below it at a '/' boundary, so "/a" ignores "/a/b" but not
// "/ab". The prefix "/" ignores every path.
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

void CompareField(const std::string& path, const std::string& what, const std::string& now, const std::string& was,
                  std::vector<std::string>& problems) {
  if (now != was) problems.push_back(path + ": " + what + " is '" + now + "', was '" + was + "'");
}

void CompareRecords(const std::string& path, const FileRecord& was, const FileRecord& now,
                    std::vector<std::string>& problems) {
  CompareField(path, "short name", now.shortName, was.shortName, problems);
  CompareField(path, "attributes", now.attributes, was.attributes, problems);
  CompareField(path, "modification time", now.modified, was.modified, problems);
  // Directories carry no size or digest.
  if (now.isDirectory) return;
  if (now.size != was.size) {
    problems.push_back(path + ": size is " + std::to_string(now.size) + " bytes, was " + std::to_string(was.size));
  } else if (now.sha256 != was.sha256) {
    problems.push_back(path + ": content differs (SHA-256 " + now.sha256 + ", was " + was.sha256 + ")");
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
      CompareRecords(path, file, found->second, problems);
    }
  }
  for (const auto& [path, file] : now) {
    // Only paths absent from the record count as added; changed entries were reported in the first
    // pass.
    if (!IsIgnored(path, ignored) && recorded.count(path) == 0) problems.push_back("added " + Kind(file) + ": " + path);
  }
}

}  // namespace vh::fat_check
