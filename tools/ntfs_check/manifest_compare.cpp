/*
 * Compares the recorded manifest with the volume's entries in one merge pass, both sides in
 * ComparePaths order, holding only one recorded entry at a time in next_. Now first reports as
 * missing every recorded entry whose path sorts before the current one, then matches an equal path
 * or reports the current entry as added. Problem lines are gathered with their paths into two
 * lists, and Finish sorts each list and appends the recorded-side lines before the added ones.
 * Ignored paths are filtered each time a line would be made.
 */
#include "manifest_compare.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "path_order.h"

namespace vh::ntfs_check {
namespace {

// True for the prefix itself or a path below it at a slash: "/a" covers "/a" and "/a/b" but not
// "/ab", and "/" covers every path.
bool IsIgnored(const std::string& path, const std::set<std::string>& ignored) {
  for (const std::string& prefix : ignored) {
    if (path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                           (prefix == "/" || path[prefix.size()] == '/'))) {
      return true;
    }
  }
  return false;
}

// Whether an ignored path lies directly in the directory at path: adding,
// removing or renaming it changes the directory's data modification and MFT
// change times.
bool HoldsIgnored(const std::string& path, const std::set<std::string>& ignored) {
  for (const std::string& entry : ignored) {
    const std::size_t slash = entry.rfind('/');
    // The parent is the text before the last slash, or "/" when that slash comes first: "/a/b"
    // lies in "/a" and "/b" in "/"; "/" itself has no parent.
    if (slash != std::string::npos && entry.size() > 1 && entry.substr(0, slash == 0 ? 1 : slash) == path) return true;
  }
  return false;
}

std::string Kind(const ManifestEntry& entry) { return entry.isDirectory ? "directory" : "file"; }

std::string StreamLabel(const std::string& path, const std::string& stream) {
  // The unnamed stream is labelled by its path alone, a named one as "path:name".
  return stream.empty() ? path : path + ":" + stream;
}

using Lines = std::vector<std::pair<std::string, std::string>>;

// Reports at most one line per recorded stream: missing, else a size change, else a digest change,
// so a resized stream is not also reported as changed content; then it reports streams that exist
// only now.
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

// An NT time as a UTC date and time to the 100 nanoseconds, with the raw
// count beside it for times outside the calendar's range.
std::string TimeText(std::int64_t ntTime) {
  using namespace std::chrono;
  // Ticks per day at 10,000,000 per second; the day offset moves from the NT epoch to the 1970
  // epoch that sys_days counts from.
  constexpr std::int64_t kTicksPerDay = 864'000'000'000;
  constexpr std::int64_t kDaysFrom1601To1970 = 134774;
  // A negative time is shown raw, since the division and remainder below would give a negative day
  // and time of day.
  if (ntTime < 0) return "raw " + std::to_string(ntTime);
  const std::int64_t dayCount = ntTime / kTicksPerDay;
  const std::int64_t ticks = ntTime % kTicksPerDay;
  // For example, 134774 whole days gives day 0 of sys_days, 1970-01-01, and zero ticks print as
  // 00:00:00.0000000.
  const year_month_day date{sys_days{} + days{dayCount - kDaysFrom1601To1970}};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld.%07lld UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long long>(ticks / 36'000'000'000), static_cast<long long>(ticks / 600'000'000 % 60),
                static_cast<long long>(ticks / 10'000'000 % 60), static_cast<long long>(ticks % 10'000'000));
  return text;
}

// Unlike the manifest form, this one carries "0x" for display.
std::string AttributesText(std::uint32_t attributes) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", attributes);
  return text;
}

// One line per time that differs, naming it, and one for the attribute flags.
// A directory holding an ignored path may have new modification times.
void CompareTimesAndAttributes(const ManifestEntry& recorded, const ManifestEntry& now, bool holdsIgnored,
                               Lines& lines) {
  // Member pointers let one loop both read each time and name it.
  const std::pair<const char*, std::int64_t FileTimes::*> fields[] = {
      {"creation time", &FileTimes::creation},
      {"data modification time", &FileTimes::dataModification},
      {"MFT change time", &FileTimes::mftChange},
      {"access time", &FileTimes::access}};
  for (const auto& [name, field] : fields) {
    const std::int64_t was = recorded.times.*field;
    const std::int64_t is = now.times.*field;
    // Only these two times are excused, and only for a directory that directly holds an ignored
    // path; its creation and access times are still compared.
    const bool excused = holdsIgnored && (field == &FileTimes::dataModification || field == &FileTimes::mftChange);
    if (is != was && !excused)
      lines.emplace_back(recorded.path, recorded.path + ": " + name + " is " + TimeText(is) + ", was " + TimeText(was));
  }
  if (now.attributes != recorded.attributes) {
    lines.emplace_back(recorded.path, recorded.path + ": attributes are " + AttributesText(now.attributes) + ", were " +
                                          AttributesText(recorded.attributes));
  }
}

// The lines in the byte order of their paths, lines of one path as they came.
void AppendByPath(Lines& lines, std::vector<std::string>& problems) {
  // Plain byte order of the paths, not ComparePaths; the stable sort keeps one path's lines in the
  // order they were made: times, then attributes, then streams.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [path, line] : lines) problems.push_back(std::move(line));
}

}  // namespace

ManifestComparison::ManifestComparison(ManifestReader& recorded, const std::set<std::string>& ignored)
    : recorded_(recorded), ignored_(ignored) {
  // The first recorded entry is fetched now, so the first call to Now can compare right away.
  Advance();
}

void ManifestComparison::Advance() {
  std::string error;
  // The error is dropped because the manifest was read through once before; nullopt ends the
  // recorded side.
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
  // A kind change is reported instead of comparing times, attributes and streams.
  if (now.isDirectory != recorded.isDirectory) {
    aboutRecorded_.emplace_back(recorded.path, recorded.path + ": is a " + Kind(now) + ", was a " + Kind(recorded));
  } else {
    CompareTimesAndAttributes(recorded, now, HoldsIgnored(recorded.path, ignored_), aboutRecorded_);
    CompareStreams(recorded, now, aboutRecorded_);
  }
}

void ManifestComparison::Now(const ManifestEntry& now) {
  // With recorded /a, /b and /d in walk order and /b arriving now, /a is reported missing, /b is
  // matched and next_ becomes /d; a later /c is then reported as added.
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
  // Every recorded entry that no entry now reached is missing.
  for (; next_; Advance()) Missing(*next_);
  AppendByPath(aboutRecorded_, problems);
  AppendByPath(aboutAdded_, problems);
}

}  // namespace vh::ntfs_check
