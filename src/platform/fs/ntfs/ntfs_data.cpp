/*
 * Reads, writes, sizes and resizes a file's unnamed data stream through libntfs-3g. Each call
 * opens the file by its reference through a guard class that closes the attribute and the inode
 * however the call ends. errno is cleared before each library call and read back through
 * LastError. Calls that change the data first pass CheckFileChangeSound, and they update the
 * file's modification and change times.
 */
#include "fs/ntfs/ntfs_data.h"

#include <cerrno>

#include "fs/ntfs/ntfs_soundness.h"
#include "libntfs3g.h"

namespace vh {
namespace {

// A library call can fail without setting errno; EIO is returned then, so a failure never reads as
// 0.
int LastError() { return errno != 0 ? errno : EIO; }

// An open file and its unnamed data attribute, closed again on every path.
class OpenData {
 public:
  explicit OpenData(const NtfsVolume& volume, std::uint64_t reference) {
    error_ = volume.OpenInode(reference, inode_);
    if (error_ != 0) return;
    // Cleared so that a failure reports the errno of this call.
    errno = 0;
    data_ = ntfs_attr_open(inode_, AT_DATA, AT_UNNAMED, 0);
    // When the data attribute cannot be opened, inode_ stays open until Close or the destructor
    // closes it.
    if (data_ == nullptr) error_ = LastError();
  }
  ~OpenData() { Close(); }
  OpenData(const OpenData&) = delete;
  OpenData& operator=(const OpenData&) = delete;

  int error() const { return error_; }
  ntfs_inode* inode() const { return inode_; }
  ntfs_attr* data() const { return data_; }

  // Closes the attribute and the inode, writing back what changed.
  int Close() {
    if (data_ != nullptr) ntfs_attr_close(data_);
    // Nulling both pointers makes Close safe to repeat, so the destructor does nothing after an
    // explicit Close.
    data_ = nullptr;
    int error = 0;
    if (inode_ != nullptr) {
      errno = 0;
      // Closing the inode writes back its changes, so a failure here is a failure to write back.
      if (ntfs_inode_close(inode_) != 0) error = LastError();
    }
    inode_ = nullptr;
    return error;
  }

 private:
  ntfs_inode* inode_ = nullptr;
  ntfs_attr* data_ = nullptr;
  int error_ = 0;
};

}  // namespace

int ReadData(const NtfsVolume& volume, std::uint64_t reference, std::int64_t offset, std::uint32_t length,
             void* buffer, std::uint32_t& done) {
  done = 0;
  OpenData file(volume, reference);
  // The destructor closes the file on return; the result of that close is not reported.
  if (file.error() != 0) return file.error();
  errno = 0;
  s64 read = ntfs_attr_pread(file.data(), offset, length, buffer);
  if (read < 0) return LastError();
  // read is below length when the data ends within the range, and 0 at or past its end.
  done = static_cast<std::uint32_t>(read);
  return 0;
}

int DataSize(const NtfsVolume& volume, std::uint64_t reference, std::uint64_t& size) {
  size = 0;
  OpenData file(volume, reference);
  if (file.error() != 0) return file.error();
  // data_size is the stream's length as the open attribute records it; no data is read.
  size = static_cast<std::uint64_t>(file.data()->data_size);
  return 0;
}

int WriteData(const NtfsVolume& volume, std::uint64_t reference, std::int64_t& offset, std::uint32_t length,
              const void* buffer, std::uint32_t& done) {
  done = 0;
  // The check runs before the file is opened, so a refused change opens nothing.
  if (int error = CheckFileChangeSound(volume, reference)) return error;
  OpenData file(volume, reference);
  if (file.error() != 0) return file.error();
  // A negative offset means appending. The caller sees where the bytes went through the reference.
  if (offset < 0) offset = file.data()->data_size;
  errno = 0;
  s64 written = ntfs_attr_pwrite(file.data(), offset, length, buffer);
  // A short write counts as a failure and takes errno, or EIO.
  int error = written == static_cast<s64>(length) ? 0 : LastError();
  if (written > 0) {
    done = static_cast<std::uint32_t>(written);
    // Times are updated whenever any byte was written, even when the write stopped early.
    ntfs_inode_update_times(file.inode(), static_cast<ntfs_time_update_flags>(NTFS_UPDATE_MCTIME));
  }
  // Closed explicitly so that a write-back failure can be returned. An error from the write takes
  // precedence over one from the close.
  int closed = file.Close();
  return error != 0 ? error : closed;
}

int ResizeData(const NtfsVolume& volume, std::uint64_t reference, std::int64_t size) {
  if (int error = CheckFileChangeSound(volume, reference)) return error;
  OpenData file(volume, reference);
  if (file.error() != 0) return file.error();
  errno = 0;
  // The stream is cut or extended to exactly size bytes.
  int error = ntfs_attr_truncate(file.data(), size) == 0 ? 0 : LastError();
  if (error == 0) ntfs_inode_update_times(file.inode(), static_cast<ntfs_time_update_flags>(NTFS_UPDATE_MCTIME));
  int closed = file.Close();
  return error != 0 ? error : closed;
}

}  // namespace vh
