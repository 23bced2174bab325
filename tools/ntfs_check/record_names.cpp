#include "record_names.h"

#include <map>

#include "volume_tree.h"

namespace vh::ntfs_check {
namespace {

// The control bytes a mark is made of. Text between them that is not a
// marked record number is left as it is.
constexpr char kOpen = '\x1e';
constexpr char kClose = '\x1f';

}  // namespace

std::string RecordNames::Mark(std::int64_t record) {
  marked_.insert(record);
  return kOpen + std::to_string(record) + kClose;
}

void RecordNames::Resolve(ntfs_volume* volume, std::vector<std::string>& lines, std::size_t from) const {
  if (marked_.empty()) return;
  std::map<std::int64_t, std::string> names;
  std::vector<std::string> walkProblems;  // already reported by the walk that came before
  WalkTree(volume, walkProblems, [&](const TreeEntry& entry) {
    if (marked_.count(entry.record) != 0) names.emplace(entry.record, entry.path);
  });
  for (std::size_t index = from; index < lines.size(); ++index) {
    std::string& line = lines[index];
    std::string resolved;
    std::size_t at = 0;
    for (std::size_t open; (open = line.find(kOpen, at)) != std::string::npos;) {
      const std::size_t close = line.find(kClose, open);
      const std::string digits = line.substr(open + 1, close == std::string::npos ? 0 : close - open - 1);
      std::int64_t record = -1;
      if (!digits.empty() && digits.size() < 19 && digits.find_first_not_of("0123456789") == std::string::npos) {
        record = std::stoll(digits);
      }
      if (marked_.count(record) == 0) {
        resolved += line.substr(at, open + 1 - at);
        at = open + 1;
        continue;
      }
      auto found = names.find(record);
      resolved += line.substr(at, open - at);
      resolved += found != names.end() ? found->second : "MFT record " + std::to_string(record);
      at = close + 1;
    }
    line = resolved + line.substr(at);
  }
}

}  // namespace vh::ntfs_check
