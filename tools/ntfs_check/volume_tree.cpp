#include "volume_tree.h"

#include <cerrno>
#include <cstring>
#include <set>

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

}  // namespace

std::vector<TreeEntry> WalkTree(ntfs_volume* volume, std::vector<std::string>& problems) {
  std::vector<TreeEntry> entries;
  std::vector<TreeEntry> pending{{"/", FILE_root, true, false}};
  std::set<std::int64_t> visited{FILE_root};
  while (!pending.empty()) {
    entries.push_back(std::move(pending.back()));
    pending.pop_back();
    const TreeEntry& directory = entries.back();
    if (!directory.isDirectory) continue;
    InodePtr inode(ntfs_inode_open(volume, static_cast<MFT_REF>(directory.record)));
    if (!inode) {
      problems.push_back(directory.path + ": cannot open directory record " + std::to_string(directory.record) +
                         ": " + std::strerror(errno));
      continue;
    }
    std::vector<Child> children;
    s64 position = 0;
    if (ntfs_readdir(inode.get(), &position, &children, CollectChild) != 0) {
      problems.push_back(directory.path + ": cannot read the directory index: " + std::strerror(errno));
    }
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      const bool metadata = directory.isMetadata || (directory.record == FILE_root && child->record < FILE_first_user);
      TreeEntry entry{Join(directory.path, child->name), child->record, child->isDirectory, metadata};
      if (entry.isDirectory && !visited.insert(entry.record).second) {
        problems.push_back(entry.path + ": directory record " + std::to_string(entry.record) +
                           " is reached a second time (directory loop or extra link)");
        entry.isDirectory = false;
      }
      pending.push_back(std::move(entry));
    }
  }
  return entries;
}

}  // namespace vh::ntfs_check
