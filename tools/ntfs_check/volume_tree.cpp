/*
 * Walks the directory tree depth first from the root, using an explicit stack of entries instead
 * of recursion. Each directory taken off the stack is visited and its index is read. Its names,
 * without DOS names, are sorted and deduplicated, and its children are pushed in reverse so the
 * smallest name comes off next. One bit per MFT record marks the directories already entered. A
 * directory reached a second time is reported and then treated as a plain entry.
 */
#include "volume_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ntfs_names.h"
#include "read_only_volume.h"

namespace vh::ntfs_check {
namespace {

struct Child {
  std::string name;
  std::int64_t record;
  bool isDirectory;
};

int CollectChild(void* context, const ntfschar* name, const int nameLength, const int nameType, const s64,
                 const MFT_REF reference, const unsigned type) {
  // DOS names are dropped because the same file also appears under its long name.
  if (nameType == FILE_NAME_DOS) return 0;
  std::string text = NameToUtf8(name, static_cast<std::size_t>(nameLength));
  if (text == "." || text == "..") return 0;
  static_cast<std::vector<Child>*>(context)->push_back(
      {std::move(text), static_cast<std::int64_t>(MREF(reference)), type == NTFS_DT_DIR});
  return 0;
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The directory's entries by name, each name once.
std::vector<Child> ReadDirectory(ntfs_volume* volume, const TreeEntry& directory, std::vector<std::string>& problems) {
  std::vector<Child> children;
  InodePtr inode(ntfs_inode_open(volume, static_cast<MFT_REF>(directory.record)));
  if (!inode) {
    problems.push_back(directory.path + ": cannot open directory record " + std::to_string(directory.record) + ": " +
                       std::strerror(errno));
    return children;
  }
  s64 position = 0;
  if (ntfs_readdir(inode.get(), &position, &children, CollectChild) != 0) {
    problems.push_back(directory.path + ": cannot read the directory index: " + std::strerror(errno));
  }
  // stable_sort keeps the readdir order among equal names, so unique keeps the first listing of a
  // name that appears twice. Names are ordered by their UTF-8 bytes.
  std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
  children.erase(
      std::unique(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.name == b.name; }),
      children.end());
  return children;
}

}  // namespace

void WalkTree(ntfs_volume* volume, std::vector<std::string>& problems,
              const std::function<void(const TreeEntry& entry)>& visit) {
  // Directories reached so far, by record number: a bit each.
  std::vector<bool> visited(static_cast<std::size_t>(volume->mft_na->initialized_size / volume->mft_record_size));
  auto firstVisit = [&visited](std::int64_t record) {
    const auto bit = static_cast<std::size_t>(record);
    // The bit vector grows when a record number is larger than the initialized MFT size, so such a
    // reference never indexes past its end.
    if (bit >= visited.size()) visited.resize(bit + 1);
    if (visited[bit]) return false;
    visited[bit] = true;
    return true;
  };
  firstVisit(FILE_root);
  std::vector<TreeEntry> pending{{"/", FILE_root, true, false}};
  while (!pending.empty()) {
    const TreeEntry directory = std::move(pending.back());
    pending.pop_back();
    visit(directory);
    if (!directory.isDirectory) continue;
    const std::vector<Child> children = ReadDirectory(volume, directory, problems);
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      // Directly below the root, records before FILE_first_user are system files. Everything below
      // a metadata directory inherits the mark.
      const bool metadata = directory.isMetadata || (directory.record == FILE_root && child->record < FILE_first_user);
      TreeEntry entry{Join(directory.path, child->name), child->record, child->isDirectory, metadata};
      if (entry.isDirectory && !firstVisit(entry.record)) {
        problems.push_back(entry.path + ": directory record " + std::to_string(entry.record) +
                           " is reached a second time (directory loop or extra link)");
        // A repeated directory is still visited but treated as a file. Its contents are not walked
        // again, which ends a loop.
        entry.isDirectory = false;
      }
      pending.push_back(std::move(entry));
    }
  }
}

}  // namespace vh::ntfs_check
