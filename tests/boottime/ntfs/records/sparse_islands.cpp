/*
 * Mounts the image with libntfs-3g, creates islands.bin in the root directory, and writes one
 * cluster of 'i' bytes at every even cluster of its unnamed data, leaving the odd clusters between
 * them unwritten. It then adds the named data stream "tail" and fills it with three clusters of
 * 't'. The attributes, inodes and volume are closed in that order. Any failing mount, create,
 * stream add, short write or unmount throws std::runtime_error.
 */
#include "sparse_islands.h"

#include <stdexcept>
#include <vector>

#include "libntfs3g.h"

namespace vhtest::ntfstruth {
namespace {

std::vector<ntfschar> Name(const std::string& text) {
  std::vector<ntfschar> name;
  // Each byte is widened to one little-endian 16-bit unit, with no terminator, so the vector's
  // size is the name length that libntfs-3g expects.
  for (char c : text) name.push_back(cpu_to_le16(static_cast<ntfschar>(c)));
  return name;
}

void Write(ntfs_attr* na, s64 position, const std::vector<char>& bytes) {
  // A write that returns fewer bytes than asked counts as a failure.
  if (ntfs_attr_pwrite(na, position, static_cast<s64>(bytes.size()), bytes.data()) != static_cast<s64>(bytes.size())) {
    throw std::runtime_error("libntfs-3g cannot write islands.bin");
  }
}

}  // namespace

void AddSparseIslands(const std::string& image, int islands) {
  ntfs_volume* vol = ntfs_mount(image.c_str(), NTFS_MNT_NONE);
  if (vol == nullptr) throw std::runtime_error("libntfs-3g cannot mount " + image);
  ntfs_inode* root = ntfs_inode_open(vol, FILE_root);
  std::vector<ntfschar> fileName = Name("islands.bin");
  ntfs_inode* ni = ntfs_create(root, const_cpu_to_le32(0), fileName.data(), static_cast<u8>(fileName.size()), S_IFREG);
  if (ni == nullptr) throw std::runtime_error("libntfs-3g cannot create islands.bin");
  const std::vector<char> cluster(vol->cluster_size, 'i');
  ntfs_attr* data = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
  // With 4096-byte clusters, island k=2 starts at byte 2*2*4096 = 16384, which is cluster 4, and
  // cluster 3 stays unwritten.
  for (int k = 0; k < islands; ++k) Write(data, 2LL * k * vol->cluster_size, cluster);
  ntfs_attr_close(data);
  std::vector<ntfschar> streamName = Name("tail");
  if (ntfs_attr_add(ni, AT_DATA, streamName.data(), static_cast<u8>(streamName.size()), nullptr, 0)) {
    throw std::runtime_error("libntfs-3g cannot add the stream");
  }
  ntfs_attr* tail = ntfs_attr_open(ni, AT_DATA, streamName.data(), static_cast<u32>(streamName.size()));
  Write(tail, 0, std::vector<char>(3 * vol->cluster_size, 't'));
  ntfs_attr_close(tail);
  ntfs_inode_close(ni);
  ntfs_inode_close(root);
  if (ntfs_umount(vol, FALSE)) throw std::runtime_error("libntfs-3g cannot unmount " + image);
}

}  // namespace vhtest::ntfstruth
