/*
 * Reads and changes NTFS images through libntfs-3g. An NtfsReference holds one read-only mount for
 * its whole life and answers its queries from it: volume facts, the two bitmaps, raw records, byte
 * offsets of records on the image, attribute runs and file contents. Each free function instead
 * mounts the image for writing through ChangeImage, makes one change and unmounts. Failures throw
 * std::runtime_error with the errno text, except where a query returns empty.
 */
#include "ntfs_reference.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "libntfs3g.h"
#include "ntfs_handles.h"

namespace vhtest {
namespace {

using vh::libntfs3g::AttrPtr;
using vh::libntfs3g::InodePtr;

// errno is read as the exception is built, just after the failing libntfs-3g call.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("libntfs-3g " + what + ": " + std::strerror(errno));
}

ntfs_volume* Mount(const std::string& image, bool writable) {
  // Silences libntfs-3g's info, quiet and verbose messages before each mount.
  ntfs_log_clear_levels(NTFS_LOG_LEVEL_INFO | NTFS_LOG_LEVEL_QUIET | NTFS_LOG_LEVEL_VERBOSE);
  ntfs_volume* volume = ntfs_mount(image.c_str(), writable ? NTFS_MNT_NONE : NTFS_MNT_RDONLY);
  if (volume == nullptr) Fail("cannot mount " + image);
  return volume;
}

// Mounts the image for writing, makes the change and unmounts it, which
// writes what the change left in memory; a failed unmount is a failure too.
template <typename Change>
void ChangeImage(const std::string& image, Change change) {
  ntfs_volume* volume = Mount(image, true);
  try {
    change(volume);
  } catch (...) {
    // The unmount's own result is dropped here, so the first error is the one thrown.
    ntfs_umount(volume, FALSE);
    throw;
  }
  if (ntfs_umount(volume, FALSE) != 0) Fail("cannot unmount " + image);
}

// "/dir/file", whichever way the path was written.
std::string FromRoot(const std::string& path) { return path.empty() || path[0] != '/' ? "/" + path : path; }

InodePtr OpenPath(ntfs_volume* volume, const std::string& path) {
  // No parent inode is given, so the path is looked up from the root.
  return InodePtr(ntfs_pathname_to_inode(volume, nullptr, FromRoot(path).c_str()));
}

InodePtr OpenExisting(ntfs_volume* volume, const std::string& path) {
  InodePtr inode = OpenPath(volume, path);
  if (!inode) Fail("cannot find " + path);
  return inode;
}

InodePtr OpenRecord(ntfs_volume* volume, std::int64_t record) {
  InodePtr inode(ntfs_inode_open(volume, static_cast<MFT_REF>(record)));
  if (!inode) Fail("cannot open record " + std::to_string(record));
  return inode;
}

std::vector<ntfschar> Unicode(const std::string& name) {
  ntfschar* converted = nullptr;
  const int length = ntfs_mbstoucs(name.c_str(), &converted);
  // ntfs_mbstoucs allocates the converted units and returns their count, so they are copied out
  // and freed.
  if (length < 0) Fail("cannot convert " + name);
  std::vector<ntfschar> units(converted, converted + length);
  std::free(converted);
  return units;
}

// The folder part and the last name of a path.
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::string full = FromRoot(path);
  const std::size_t slash = full.rfind('/');
  // "dir/file" becomes "/dir/file" with its slash at index 4, giving {"/dir", "file"}; "file"
  // gives {"/", "file"}.
  return {slash == 0 ? "/" : full.substr(0, slash), full.substr(slash + 1)};
}

// Creates the file or folder in its folder, which is closed again at once:
// writing the new file updates its entry in the folder, and libntfs-3g must
// not find the folder open twice then.
InodePtr Create(ntfs_volume* volume, const std::string& path, mode_t type) {
  const auto [folder, name] = Split(path);
  InodePtr parent = OpenExisting(volume, folder);
  std::vector<ntfschar> units = Unicode(name);
  InodePtr created(ntfs_create(parent.get(), 0, units.data(), static_cast<u8>(units.size()), type));
  if (!created) Fail("cannot create " + path);
  return created;
}

std::vector<std::uint8_t> Contents(ntfs_attr* attribute, const std::string& what) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(attribute->data_size));
  if (bytes.empty()) return bytes;  // libntfs-3g refuses to read into no buffer
  // A short read counts as a failure, not as a shorter result.
  if (ntfs_attr_pread(attribute, 0, attribute->data_size, bytes.data()) != attribute->data_size) {
    Fail("cannot read " + what);
  }
  return bytes;
}

std::u16string Label(ntfs_volume* volume) {
  AttrPtr name(ntfs_attr_open(volume->vol_ni, AT_VOLUME_NAME, AT_UNNAMED, 0));
  // A volume without a name attribute has an empty label.
  if (!name) return {};
  const std::vector<std::uint8_t> bytes = Contents(name.get(), "the volume name");
  std::u16string label;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Bytes pair up little-endian: 0x41, 0x00 give u'A'. An odd last byte is left out.
    label.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return label;
}

}  // namespace

NtfsReference::NtfsReference(const std::string& image) : volume_(Mount(image, false)) {}

NtfsReference::~NtfsReference() { ntfs_umount(volume_, FALSE); }

NtfsFacts NtfsReference::Facts() const {
  NTFS_BOOT_SECTOR boot;
  // The serial and the sector count come from the boot sector, read straight from the device at
  // offset 0.
  if (ntfs_pread(volume_->dev, 0, sizeof boot, &boot) != static_cast<s64>(sizeof boot)) {
    Fail("cannot read the boot sector");
  }
  // This fills volume_->free_clusters, so it must come before that field is read below.
  if (ntfs_volume_get_free_space(volume_) != 0) Fail("cannot count the free clusters");
  NtfsFacts f;
  f.serialNumber = le64_to_cpu(boot.volume_serial_number);
  f.numberSectors = sle64_to_cpu(boot.number_of_sectors);
  f.totalClusters = volume_->nr_clusters;
  f.freeClusters = volume_->free_clusters;
  f.bytesPerSector = volume_->sector_size;
  f.bytesPerCluster = volume_->cluster_size;
  f.bytesPerRecord = volume_->mft_record_size;
  // The MFT's valid data length is the initialized size of its data attribute.
  f.mftValidDataLength = volume_->mft_na->initialized_size;
  f.mftLcn = volume_->mft_lcn;
  f.mftMirrorLcn = volume_->mftmirr_lcn;
  f.mftMirrorRecords = volume_->mftmirr_size;
  f.mftZoneStart = volume_->mft_zone_start;
  f.mftZoneEnd = volume_->mft_zone_end;
  f.volumeFlags = le16_to_cpu(volume_->flags);
  f.label = Label(volume_);
  return f;
}

std::vector<std::uint8_t> NtfsReference::ClusterBitmap() const { return Contents(volume_->lcnbmp_na, "$Bitmap"); }

std::vector<std::uint8_t> NtfsReference::MftBitmap() const { return Contents(volume_->mftbmp_na, "the MFT bitmap"); }

std::vector<std::uint8_t> NtfsReference::Record(std::int64_t number) const {
  std::vector<std::uint8_t> bytes(volume_->mft_record_size);
  // A record that cannot be read gives an empty vector instead of an exception.
  if (ntfs_mft_record_read(volume_, static_cast<MFT_REF>(number), reinterpret_cast<MFT_RECORD*>(bytes.data())) != 0) {
    return {};
  }
  return bytes;
}

std::int64_t NtfsReference::RecordByteOffset(std::int64_t record, std::int64_t byte) const {
  // With 1024-byte records and 4096-byte clusters, byte 48 of record 5 is at position 5168, in VCN
  // 1. If VCN 1 maps to LCN 100, the offset is 409600 + 1072 = 410672.
  const std::int64_t position = record * volume_->mft_record_size + byte;
  const LCN lcn = ntfs_attr_vcn_to_lcn(volume_->mft_na, position >> volume_->cluster_size_bits);
  if (lcn < 0) throw std::runtime_error("MFT record " + std::to_string(record) + " has no cluster");
  // The mask keeps the offset within the cluster and relies on the cluster size being a power of
  // two.
  return lcn * volume_->cluster_size + (position & (volume_->cluster_size - 1));
}

std::int64_t NtfsReference::MirrorRecordOffset(std::int64_t record) const {
  if (record < 0 || record >= volume_->mftmirr_size) {
    throw std::runtime_error("the MFT mirror holds no record " + std::to_string(record));
  }
  // The mirror is taken as one contiguous stretch from its first cluster, so record n lies n
  // record sizes in.
  return volume_->mftmirr_lcn * volume_->cluster_size + record * volume_->mft_record_size;
}

std::vector<NtfsRun> NtfsReference::Runs(std::int64_t record, std::uint32_t type, const std::u16string& name) const {
  InodePtr inode = OpenRecord(volume_, record);
  std::u16string units = name;
  // An empty name means the unnamed attribute; otherwise the UTF-16 units are passed as ntfschar.
  AttrPtr attribute(ntfs_attr_open(inode.get(), static_cast<ATTR_TYPES>(type),
                                   units.empty() ? AT_UNNAMED : reinterpret_cast<ntfschar*>(units.data()),
                                   static_cast<u32>(units.size())));
  // ENOENT means the record has no such attribute, which is answered below with no runs; any other
  // error throws.
  if (!attribute && errno != ENOENT) Fail("cannot open an attribute of record " + std::to_string(record));
  if (!attribute || !NAttrNonResident(attribute.get())) return {};
  if (ntfs_attr_map_whole_runlist(attribute.get()) != 0) {
    Fail("cannot map a runlist of record " + std::to_string(record));
  }
  std::vector<NtfsRun> runs;
  // The runlist ends at an element of length 0.
  for (const runlist_element* run = attribute->rl; run->length != 0; ++run) {
    // Keeps holes, reported with lcn LCN_HOLE, and runs with clusters; other negative markers are
    // dropped. A run's index in this list matches the one RemapNtfsRun counts.
    if (run->lcn >= LCN_HOLE) runs.push_back({run->lcn, run->length});
  }
  return runs;
}

std::int64_t NtfsReference::RecordOf(const std::string& path) const {
  return static_cast<std::int64_t>(OpenExisting(volume_, path)->mft_no);
}

std::optional<std::string> NtfsReference::ReadFile(const std::string& path) const {
  InodePtr file = OpenPath(volume_, path);
  // An absent path gives nullopt, but a present one without unnamed data throws.
  if (!file) return std::nullopt;
  AttrPtr data(ntfs_attr_open(file.get(), AT_DATA, AT_UNNAMED, 0));
  if (!data) Fail("cannot open the data of " + path);
  const std::vector<std::uint8_t> bytes = Contents(data.get(), path);
  return std::string(bytes.begin(), bytes.end());
}

std::uint32_t NtfsReference::FileAttributes(std::int64_t record) const {
  return le32_to_cpu(OpenRecord(volume_, record)->flags);
}

void MakeNtfsFolder(const std::string& image, const std::string& path) {
  ChangeImage(image, [&](ntfs_volume* volume) { Create(volume, path, S_IFDIR); });
}

void AppendNtfsFile(const std::string& image, const std::string& path, const std::string& bytes) {
  ChangeImage(image, [&](ntfs_volume* volume) {
    InodePtr file = OpenPath(volume, path);
    // An absent file is created as a regular file first.
    if (!file) file = Create(volume, path, S_IFREG);
    AttrPtr data(ntfs_attr_open(file.get(), AT_DATA, AT_UNNAMED, 0));
    if (!data) Fail("cannot open the data of " + path);
    const auto size = static_cast<s64>(bytes.size());
    // Writing at the current data size appends; a partial write fails.
    if (ntfs_attr_pwrite(data.get(), data->data_size, size, bytes.data()) != size) Fail("cannot write " + path);
  });
}

void SetNtfsFileAttributes(const std::string& image, const std::string& path, std::uint32_t attributes) {
  ChangeImage(image, [&](ntfs_volume* volume) {
    InodePtr file = OpenExisting(volume, path);
    file->flags = static_cast<FILE_ATTR_FLAGS>(cpu_to_le32(attributes));
    // Marking both the inode and its file name dirty makes the unmount write the flags to the
    // record and to the folder entries' copies.
    NInoSetDirty(file.get());
    NInoFileNameSetDirty(file.get());
  });
}

void DeleteNtfsFile(const std::string& image, const std::string& path) {
  ChangeImage(image, [&](ntfs_volume* volume) {
    const auto [folder, name] = Split(path);
    InodePtr parent = OpenExisting(volume, folder);
    std::vector<ntfschar> units = Unicode(name);
    // A lookup miss returns (u64)-1, and MREF drops the sequence number from a found reference.
    const u64 reference = ntfs_inode_lookup_by_name(parent.get(), units.data(), static_cast<int>(units.size()));
    InodePtr file(reference == static_cast<u64>(-1) ? nullptr : ntfs_inode_open(volume, MREF(reference)));
    if (!file) Fail("cannot find " + path);
    // ntfs_delete closes both inodes, whatever its outcome.
    const auto length = static_cast<u8>(units.size());
    // Releasing both pointers hands the inodes to ntfs_delete, so neither is closed again.
    if (ntfs_delete(volume, nullptr, file.release(), parent.release(), units.data(), length) != 0) {
      Fail("cannot delete " + path);
    }
  });
}

void SetNtfsVolumeFlags(const std::string& image, std::uint16_t flags) {
  ChangeImage(image, [&](ntfs_volume* volume) {
    if (ntfs_volume_write_flags(volume, cpu_to_le16(flags)) != 0) Fail("cannot write the volume flags");
  });
}

void RemapNtfsRun(const std::string& image, const std::string& path, std::size_t run, std::int64_t lcn,
                  bool carryBytes) {
  ChangeImage(image, [&](ntfs_volume* volume) {
    InodePtr file = OpenExisting(volume, path);
    AttrPtr data(ntfs_attr_open(file.get(), AT_DATA, AT_UNNAMED, 0));
    if (!data || !NAttrNonResident(data.get()) || ntfs_attr_map_whole_runlist(data.get()) != 0) {
      Fail("cannot map the runs of " + path);
    }
    runlist_element* element = data->rl;
    // Holes and runs with clusters are counted alike, as in Runs, so run is an index into the list
    // Runs gives.
    for (std::size_t seen = 0; element->length != 0; ++element) {
      if (element->lcn >= LCN_HOLE && seen++ == run) break;
    }
    // The chosen run must exist and have clusters; a hole at that index fails.
    if (element->length == 0 || element->lcn < 0) Fail("no run " + std::to_string(run) + " with clusters in " + path);
    const s64 bytes = element->length << volume->cluster_size_bits;
    // carryBytes copies the old clusters to the new ones, so the file keeps its content; without
    // it, the file reads whatever the new clusters hold.
    if (carryBytes) {
      std::vector<char> buffer(static_cast<std::size_t>(bytes));
      if (ntfs_pread(volume->dev, element->lcn << volume->cluster_size_bits, bytes, buffer.data()) != bytes ||
          ntfs_pwrite(volume->dev, lcn << volume->cluster_size_bits, bytes, buffer.data()) != bytes) {
        Fail("cannot copy a run of " + path);
      }
    }
    element->lcn = lcn;
    NAttrSetRunlistDirty(data.get());
    // Only the in-memory runlist has changed. Marking it dirty and rewriting the mapping pairs
    // from VCN 0 puts the new LCN in the record before the unmount.
    if (ntfs_attr_update_mapping_pairs(data.get(), 0) != 0) Fail("cannot rewrite the runs of " + path);
  });
}

}  // namespace vhtest
