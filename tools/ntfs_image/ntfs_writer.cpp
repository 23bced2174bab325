/*
 * Wraps libntfs-3g calls so that each failure becomes a VolumeError carrying the strerror text of
 * errno. WritableVolume owns the mounted ntfs_volume. The free functions create inodes that are
 * closed through their parent directory, open or add data streams, write them in full, truncate
 * them, delete entries and count a stream's allocated runs.
 */
#include "ntfs_writer.h"

#include <cerrno>
#include <cstring>

namespace vh::ntfs_image {
namespace {

// errno is read when the exception is built, so this must be called before anything else can
// change errno.
[[noreturn]] void Fail(const std::string& what) {
  throw VolumeError(what + ": " + std::strerror(errno));
}

ChildPtr Create(ntfs_inode* directory, const std::string& name, mode_t type) {
  std::vector<ntfschar> unicode = NtfsName(name);
  // The deleter captures directory, so the returned pointer must be destroyed while that directory
  // is still open.
  ChildPtr inode(ntfs_create(directory, 0, unicode.data(), static_cast<u8>(unicode.size()), type), {directory});
  if (!inode) Fail("cannot create " + name);
  return inode;
}

}  // namespace

WritableVolume::WritableVolume(const std::string& image) : volume_(ntfs_mount(image.c_str(), NTFS_MNT_NONE)) {
  if (volume_ == nullptr) Fail("cannot mount " + image);
  // A constructor that throws runs no destructor, so the volume is unmounted here before the throw
  // to leave nothing mounted.
  if (ntfs_volume_get_free_space(volume_) != 0) {
    ntfs_umount(volume_, FALSE);
    Fail("cannot read the free space of " + image);
  }
}

WritableVolume::~WritableVolume() {
  // This runs only when Unmount was never called, as while an exception unwinds; the unmount is
  // forced and its result is ignored.
  if (volume_ != nullptr) ntfs_umount(volume_, TRUE);
}

InodePtr WritableVolume::OpenRecord(std::int64_t record) const {
  InodePtr inode(ntfs_inode_open(volume_, static_cast<MFT_REF>(record)));
  if (!inode) Fail("cannot open MFT record " + std::to_string(record));
  return inode;
}

void WritableVolume::Unmount() {
  // volume_ is cleared before unmounting, so the destructor does not unmount it a second time even
  // when this throws.
  ntfs_volume* volume = volume_;
  volume_ = nullptr;
  if (ntfs_umount(volume, FALSE) != 0) Fail("cannot write the volume out");
}

std::vector<ntfschar> NtfsName(const std::string& name) {
  std::vector<ntfschar> unicode;
  // Each byte becomes one little-endian 16-bit code unit; for example 'A' (0x41) becomes 0x0041.
  for (char c : name) unicode.push_back(cpu_to_le16(static_cast<std::uint16_t>(static_cast<unsigned char>(c))));
  return unicode;
}

ChildPtr CreateFile(ntfs_inode* directory, const std::string& name) { return Create(directory, name, S_IFREG); }

ChildPtr CreateDirectory(ntfs_inode* directory, const std::string& name) {
  return Create(directory, name, S_IFDIR);
}

AttrPtr OpenStream(ntfs_inode* file, const std::string& streamName) {
  std::vector<ntfschar> name = NtfsName(streamName);
  // A named stream is added empty only when ntfs_attr_exist reports it absent; an empty name skips
  // this and opens the unnamed stream.
  if (!name.empty() && ntfs_attr_exist(file, AT_DATA, name.data(), static_cast<u32>(name.size())) == 0 &&
      ntfs_attr_add(file, AT_DATA, name.data(), static_cast<u8>(name.size()), nullptr, 0) != 0) {
    Fail("cannot add the stream " + streamName);
  }
  // An empty vector's data() need not point at anything, so AT_UNNAMED stands in for the unnamed
  // stream.
  AttrPtr stream(ntfs_attr_open(file, AT_DATA, name.empty() ? AT_UNNAMED : name.data(),
                                static_cast<u32>(name.size())));
  if (!stream) Fail("cannot open the stream '" + streamName + "'");
  return stream;
}

void WriteAt(ntfs_attr* stream, std::int64_t position, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  // ntfs_attr_pwrite may write fewer bytes than asked, so the loop continues from where it
  // stopped; a result of zero or less throws instead of looping forever.
  while (done < bytes.size()) {
    const s64 wrote = ntfs_attr_pwrite(stream, position + static_cast<s64>(done),
                                       static_cast<s64>(bytes.size() - done), bytes.data() + done);
    if (wrote <= 0) Fail("cannot write " + std::to_string(bytes.size()) + " bytes");
    done += static_cast<std::size_t>(wrote);
  }
}

// The stream's end is its data_size at the moment of the call.
void Append(ntfs_attr* stream, std::span<const std::uint8_t> bytes) { WriteAt(stream, stream->data_size, bytes); }

void Truncate(ntfs_attr* stream, std::int64_t size) {
  if (ntfs_attr_truncate(stream, size) != 0) Fail("cannot set a stream's size to " + std::to_string(size));
}

void Delete(WritableVolume& volume, ntfs_inode* directory, ChildPtr file, const std::string& name) {
  std::vector<ntfschar> unicode = NtfsName(name);
  // release passes the inode to ntfs_delete, which closes it, so the ChildCloser never runs for
  // it.
  if (ntfs_delete(volume.get(), nullptr, file.release(), directory, unicode.data(),
                  static_cast<u8>(unicode.size())) != 0) {
    Fail("cannot delete " + name);
  }
}

std::int64_t AllocatedRuns(ntfs_attr* stream) {
  // A resident stream holds no clusters and counts zero runs.
  if (!NAttrNonResident(stream)) return 0;
  if (ntfs_attr_map_whole_runlist(stream) != 0) Fail("cannot map a runlist");
  std::int64_t runs = 0;
  // The whole runlist is mapped first, so rl ends with its zero-length element; runs with negative
  // LCNs are skipped, and two adjacent runs still count as two.
  for (const runlist_element* run = stream->rl; run->length != 0; ++run) {
    if (run->lcn >= 0) ++runs;
  }
  return runs;
}

}  // namespace vh::ntfs_image
