// Writing an NTFS image through libntfs-3g: the mounted volume, files and
// directories, streams and their contents. Every failure throws VolumeError
// with what was being done.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "libntfs3g.h"
#include "ntfs_handles.h"

namespace vh::ntfs_image {

using libntfs3g::AttrPtr;
using libntfs3g::InodePtr;

// An inode created below a directory that is still open. libntfs-3g brings a
// file's entry in its directory up to date when the file is closed; closing
// it through the open directory keeps that update in the directory's own
// inode, which is written out when the directory is closed. (Opening the
// directory a second time would read its record from disk without the
// entries still held in memory.) The directory must be closed after it.
struct ChildCloser {
  ntfs_inode* directory;
  void operator()(ntfs_inode* inode) const { ntfs_inode_close_in_dir(inode, directory); }
};
using ChildPtr = std::unique_ptr<ntfs_inode, ChildCloser>;

class VolumeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The image mounted for writing; unmounted (and so written out) by Unmount.
class WritableVolume {
 public:
  explicit WritableVolume(const std::string& image);
  ~WritableVolume();
  WritableVolume(const WritableVolume&) = delete;
  WritableVolume& operator=(const WritableVolume&) = delete;

  ntfs_volume* get() const { return volume_; }
  std::uint32_t ClusterSize() const { return volume_->cluster_size; }
  InodePtr OpenRecord(std::int64_t record) const;
  void Unmount();

 private:
  ntfs_volume* volume_;
};

// A name of ASCII characters as libntfs-3g takes it.
std::vector<ntfschar> NtfsName(const std::string& name);

ChildPtr CreateFile(ntfs_inode* directory, const std::string& name);
ChildPtr CreateDirectory(ntfs_inode* directory, const std::string& name);

// The unnamed data stream, or the named one (added when it is missing).
AttrPtr OpenStream(ntfs_inode* file, const std::string& streamName = "");

void WriteAt(ntfs_attr* stream, std::int64_t position, std::span<const std::uint8_t> bytes);
void Append(ntfs_attr* stream, std::span<const std::uint8_t> bytes);
void Truncate(ntfs_attr* stream, std::int64_t size);

// Removes the named entry of the directory; the file is closed on the way.
void Delete(WritableVolume& volume, ntfs_inode* directory, ChildPtr file, const std::string& name);

// The runs of the stream that hold clusters (no holes).
std::int64_t AllocatedRuns(ntfs_attr* stream);

}  // namespace vh::ntfs_image
