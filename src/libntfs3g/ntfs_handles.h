// Owners of libntfs-3g's open inodes and attributes.
#pragma once

#include <memory>

#include "libntfs3g.h"

namespace vh::libntfs3g {

struct InodeCloser {
  void operator()(ntfs_inode* inode) const { ntfs_inode_close(inode); }
};
using InodePtr = std::unique_ptr<ntfs_inode, InodeCloser>;

struct AttrCloser {
  void operator()(ntfs_attr* attr) const { ntfs_attr_close(attr); }
};
using AttrPtr = std::unique_ptr<ntfs_attr, AttrCloser>;

}  // namespace vh::libntfs3g
