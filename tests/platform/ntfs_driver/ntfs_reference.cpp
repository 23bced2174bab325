/*
 * Each public call mounts the image through libntfs-3g, read-only unless it changes the image, and
 * does one read or edit. The volume is unmounted when the Volume handle leaves scope. An Inode
 * opened after the mount is closed first, because locals are destroyed in reverse order. Failures
 * throw std::runtime_error with the library's errno text appended. Callers give paths without a
 * leading slash, which is added before lookup, while Split builds the parent path itself.
 */
#include "ntfs_reference.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "fs/ntfs/libntfs3g.h"

extern "C" {
#include <ntfs-3g/mst.h>
}

namespace ntfsref {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  // errno is read while the message is built, so this must run straight after the failing library
  // call, before anything else can change it.
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct Unmount {
  // FALSE asks for an unforced unmount.
  void operator()(ntfs_volume* vol) const { ntfs_umount(vol, FALSE); }
};
using Volume = std::unique_ptr<ntfs_volume, Unmount>;

struct CloseInode {
  void operator()(ntfs_inode* ni) const { ntfs_inode_close(ni); }
};
using Inode = std::unique_ptr<ntfs_inode, CloseInode>;

Volume Mount(const std::string& image, bool write = false) {
  // Read calls mount with NTFS_MNT_RDONLY so they cannot change the image.
  ntfs_volume* vol = ntfs_mount(image.c_str(), write ? NTFS_MNT_NONE : NTFS_MNT_RDONLY);
  if (vol == nullptr) Fail("cannot mount " + image);
  return Volume(vol);
}

Inode Open(ntfs_volume* vol, const std::string& path) {
  // With no directory inode given, the path is resolved from the volume's root.
  ntfs_inode* ni = ntfs_pathname_to_inode(vol, nullptr, path.c_str());
  if (ni == nullptr) Fail("cannot open " + path);
  return Inode(ni);
}

std::vector<std::uint8_t> ReadAll(ntfs_inode* ni, ATTR_TYPES type) {
  s64 size = 0;
  // The library allocates a buffer holding the whole unnamed attribute; the bytes are copied out
  // before that buffer is freed.
  void* data = ntfs_attr_readall(ni, type, AT_UNNAMED, 0, &size);
  if (data == nullptr) Fail("cannot read an attribute");
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                  static_cast<const std::uint8_t*>(data) + size);
  std::free(data);
  return bytes;
}

std::vector<ntfschar> Unicode(const std::string& name) {
  ntfschar* converted = nullptr;
  // The converted UTF-16 name is allocated by the library; the return value is its length in
  // characters, negative on failure.
  int length = ntfs_mbstoucs(name.c_str(), &converted);
  if (length < 0) Fail("cannot convert " + name);
  std::vector<ntfschar> out(converted, converted + length);
  std::free(converted);
  return out;
}

// The directory part and the last name of a path.
std::pair<std::string, std::string> Split(const std::string& path) {
  // For "a/b/c" this gives {"/a/b", "c"}; a name with no slash gives the root "/" and the name
  // itself.
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"/", path};
  return {"/" + path.substr(0, slash), path.substr(slash + 1)};
}

Inode Create(ntfs_volume* vol, const std::string& path, mode_t type) {
  auto [dir, name] = Split(path);
  Inode parent = Open(vol, dir);
  std::vector<ntfschar> uname = Unicode(name);
  // Creates the name in the parent with security id 0 and the given file type; the parent is
  // closed on return, after the new inode exists.
  ntfs_inode* ni = ntfs_create(parent.get(), 0, uname.data(), static_cast<u8>(uname.size()), type);
  if (ni == nullptr) Fail("cannot create " + path);
  return Inode(ni);
}

}  // namespace

Facts ReadFacts(const std::string& image) {
  Volume vol = Mount(image);
  NTFS_BOOT_SECTOR boot;
  // The serial number and sector count are read from the raw boot sector and converted from
  // little-endian.
  if (ntfs_pread(vol->dev, 0, sizeof boot, &boot) != static_cast<s64>(sizeof boot)) Fail("boot sector");
  // This call fills vol->free_clusters, which is read below, and returns 0 on success.
  if (ntfs_volume_get_free_space(vol.get()) != 0) Fail("free space");
  Facts f;
  f.serialNumber = le64_to_cpu(boot.volume_serial_number);
  f.numberSectors = sle64_to_cpu(boot.number_of_sectors);
  f.totalClusters = vol->nr_clusters;
  f.freeClusters = vol->free_clusters;
  f.bytesPerSector = vol->sector_size;
  f.bytesPerCluster = vol->cluster_size;
  f.bytesPerRecord = vol->mft_record_size;
  // $MFT's valid data length is its attribute's initialized size.
  f.mftValidDataLength = vol->mft_na->initialized_size;
  f.mftLcn = vol->mft_lcn;
  f.mftMirrorLcn = vol->mftmirr_lcn;
  f.mftZoneStart = vol->mft_zone_start;
  f.mftZoneEnd = vol->mft_zone_end;
  f.volumeFlags = le16_to_cpu(vol->flags);
  // The label is widened one char at a time, so only ASCII labels come through unchanged.
  for (const char* c = vol->vol_name; *c != '\0'; ++c) f.label += static_cast<char16_t>(*c);
  return f;
}

std::vector<std::uint8_t> ClusterBitmap(const std::string& image) {
  Volume vol = Mount(image);
  // FILE_Bitmap is the fixed record number of $Bitmap.
  Inode bitmap(ntfs_inode_open(vol.get(), FILE_Bitmap));
  if (!bitmap) Fail("$Bitmap");
  return ReadAll(bitmap.get(), AT_DATA);
}

std::vector<std::uint8_t> MftBitmap(const std::string& image) {
  Volume vol = Mount(image);
  Inode mft(ntfs_inode_open(vol.get(), FILE_MFT));
  if (!mft) Fail("$MFT");
  // $MFT's bitmap attribute marks which records are in use.
  return ReadAll(mft.get(), AT_BITMAP);
}

std::vector<std::uint8_t> FixedUpRecord(const std::string& image, std::uint64_t number) {
  Volume vol = Mount(image);
  std::vector<std::uint8_t> record(vol->mft_record_size);
  s64 size = vol->mft_record_size;
  // Record number n begins at n × record size in $MFT's data.
  if (ntfs_attr_pread(vol->mft_na, static_cast<s64>(number) * size, size, record.data()) != size) Fail("record");
  // Restores the update-sequence bytes at each sector's end in the copy, so the record reads as
  // the driver would see it.
  if (ntfs_mst_post_read_fixup(reinterpret_cast<NTFS_RECORD*>(record.data()), vol->mft_record_size) != 0) {
    Fail("record fixups");
  }
  return record;
}

void SetVolumeFlags(const std::string& image, std::uint16_t flags) {
  Volume vol = Mount(image, true);
  // The flags go to $Volume in little-endian order.
  if (ntfs_volume_write_flags(vol.get(), cpu_to_le16(flags)) != 0) Fail("volume flags");
}

void MakeDirectory(const std::string& image, const std::string& path) {
  Volume vol = Mount(image, true);
  Create(vol.get(), path, S_IFDIR);
}

void AppendFile(const std::string& image, const std::string& path, const std::string& bytes) {
  Volume vol = Mount(image, true);
  ntfs_inode* existing = ntfs_pathname_to_inode(vol.get(), nullptr, ("/" + path).c_str());
  // An existing file is appended to; otherwise a new file is created, and its empty data attribute
  // is then extended.
  Inode file = existing != nullptr ? Inode(existing) : Create(vol.get(), path, S_IFREG);
  ntfs_attr* data = ntfs_attr_open(file.get(), AT_DATA, AT_UNNAMED, 0);
  if (data == nullptr) Fail("data of " + path);
  // Writing at data_size places the bytes at the current end of the data.
  s64 written = ntfs_attr_pwrite(data, data->data_size, static_cast<s64>(bytes.size()), bytes.data());
  ntfs_attr_close(data);
  if (written != static_cast<s64>(bytes.size())) Fail("write to " + path);
}

void SetAttributes(const std::string& image, const std::string& path, std::uint32_t attributes) {
  Volume vol = Mount(image, true);
  Inode file = Open(vol.get(), "/" + path);
  // The flags are stored little-endian on the inode. Marking the inode and its file-name entries
  // dirty makes the close write the flags to the record and to the directory's copies.
  file->flags = static_cast<FILE_ATTR_FLAGS>(cpu_to_le32(attributes));
  NInoSetDirty(file.get());
  NInoFileNameSetDirty(file.get());
}

void Delete(const std::string& image, const std::string& path) {
  Volume vol = Mount(image, true);
  auto [dir, name] = Split(path);
  ntfs_inode* parent = ntfs_pathname_to_inode(vol.get(), nullptr, dir.c_str());
  if (parent == nullptr) Fail("cannot find " + dir);
  std::vector<ntfschar> uname = Unicode(name);
  // The lookup returns -1 cast to u64 when the name is absent; MREF drops the sequence number from
  // the reference before opening.
  u64 reference = ntfs_inode_lookup_by_name(parent, uname.data(), static_cast<int>(uname.size()));
  ntfs_inode* file = reference == static_cast<u64>(-1) ? nullptr : ntfs_inode_open(vol.get(), MREF(reference));
  if (file == nullptr) {
    // The parent is closed here because ntfs_delete, which would close it, never runs.
    ntfs_inode_close(parent);
    Fail("cannot find " + path);
  }
  // Closes both inodes.
  if (ntfs_delete(vol.get(), nullptr, file, parent, uname.data(), static_cast<u8>(uname.size())) != 0) {
    Fail("cannot delete " + path);
  }
}

std::optional<std::string> ReadFile(const std::string& image, const std::string& path) {
  Volume vol = Mount(image);
  ntfs_inode* found = ntfs_pathname_to_inode(vol.get(), nullptr, ("/" + path).c_str());
  // A file that cannot be found gives nullopt instead of throwing.
  if (found == nullptr) return std::nullopt;
  Inode file(found);
  ntfs_attr* data = ntfs_attr_open(file.get(), AT_DATA, AT_UNNAMED, 0);
  if (data == nullptr) Fail("data of " + path);
  // The string is sized to the whole unnamed data stream; an empty file gives an empty string.
  std::string bytes(static_cast<std::size_t>(data->data_size), '\0');
  s64 read = ntfs_attr_pread(data, 0, data->data_size, bytes.data());
  ntfs_attr_close(data);
  if (read != static_cast<s64>(bytes.size())) Fail("read of " + path);
  return bytes;
}

std::uint32_t Attributes(const std::string& image, const std::string& path) {
  Volume vol = Mount(image);
  // The inode's attribute flags are kept little-endian and converted for the caller.
  return le32_to_cpu(Open(vol.get(), "/" + path)->flags);
}

std::uint64_t RecordOf(const std::string& image, const std::string& path) {
  Volume vol = Mount(image);
  // mft_no is the file's record number in $MFT.
  return Open(vol.get(), "/" + path)->mft_no;
}

}  // namespace ntfsref
