#include "ntfs_image_facts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "libntfs3g.h"
#include "ntfs_handles.h"
#include "temp_machine.h"

namespace e2e {
namespace {

using vh::ntfs_check::AttrPtr;
using vh::ntfs_check::InodePtr;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

struct Unmount {
  void operator()(ntfs_volume* volume) const { ntfs_umount(volume, FALSE); }
};
using VolumePtr = std::unique_ptr<ntfs_volume, Unmount>;

VolumePtr Mount(const std::string& image, bool writable = false) {
  ntfs_volume* volume = ntfs_mount(image.c_str(), writable ? NTFS_MNT_NONE : NTFS_MNT_RDONLY);
  if (volume == nullptr) Fail("cannot mount " + image);
  return VolumePtr(volume);
}

InodePtr OpenSystemFile(ntfs_volume* volume, MFT_REF record) {
  InodePtr inode(ntfs_inode_open(volume, record));
  if (!inode) Fail("cannot open system file " + std::to_string(record));
  return inode;
}

std::vector<ntfschar> Unicode(const std::string& name) {
  ntfschar* converted = nullptr;
  int length = ntfs_mbstoucs(name.c_str(), &converted);
  if (length < 0) Fail("cannot convert " + name);
  std::vector<ntfschar> out(converted, converted + length);
  std::free(converted);
  return out;
}

// Creates the file or folder at the path ("/folder/name") in its folder, which
// is closed again at once: writing the new file updates its entry in the
// folder, and libntfs-3g must not find the folder open twice then.
InodePtr Create(ntfs_volume* volume, const std::string& path, mode_t type) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  InodePtr parent(ntfs_pathname_to_inode(volume, nullptr, folder.c_str()));
  if (!parent) Fail("no folder " + folder);
  std::vector<ntfschar> name = Unicode(path.substr(slash + 1));
  InodePtr created(ntfs_create(parent.get(), 0, name.data(), static_cast<u8>(name.size()), type));
  if (!created) Fail("cannot create " + path);
  return created;
}

// The runs of an attribute that hold clusters, as byte ranges.
void AddRuns(ntfs_attr* attribute, std::vector<ByteRange>& ranges) {
  if (!NAttrNonResident(attribute)) return;
  if (ntfs_attr_map_whole_runlist(attribute) != 0) Fail("cannot map a runlist");
  const std::int64_t cluster = attribute->ni->vol->cluster_size;
  for (const runlist_element* run = attribute->rl; run->length != 0; ++run) {
    if (run->lcn >= 0) ranges.push_back({run->lcn * cluster, (run->lcn + run->length) * cluster});
  }
}

std::int64_t RecordByte(ntfs_volume* volume, std::int64_t record, std::int64_t byte) {
  const std::int64_t position = record * volume->mft_record_size + byte;
  const LCN lcn = ntfs_attr_vcn_to_lcn(volume->mft_na, position >> volume->cluster_size_bits);
  if (lcn < 0) Fail("record " + std::to_string(record) + " is not mapped");
  return lcn * volume->cluster_size + (position & (volume->cluster_size - 1));
}

// The record in the MFT, and its copy when the MFT mirror holds one.
void AddRecord(ntfs_volume* volume, std::int64_t record, std::vector<ByteRange>& ranges) {
  const std::int64_t step = std::min<std::int64_t>(volume->cluster_size, volume->mft_record_size);
  for (std::int64_t byte = 0; byte < volume->mft_record_size; byte += step) {
    const std::int64_t at = RecordByte(volume, record, byte);
    ranges.push_back({at, at + step});
  }
  if (record < volume->mftmirr_size) {
    const std::int64_t at = volume->mftmirr_lcn * volume->cluster_size + record * volume->mft_record_size;
    ranges.push_back({at, at + volume->mft_record_size});
  }
}

}  // namespace

VolumeTable ReadVolumeTable(const std::string& image) {
  VolumePtr volume = Mount(image);
  VolumeTable t;
  t.bytesPerSector = volume->sector_size;
  t.bytesPerCluster = volume->cluster_size;
  t.sectorsPerCluster = t.bytesPerCluster / t.bytesPerSector;
  t.totalClusters = volume->nr_clusters;
  t.bytesPerRecord = volume->mft_record_size;

  InodePtr bitmap = OpenSystemFile(volume.get(), FILE_Bitmap);
  AttrPtr data(ntfs_attr_open(bitmap.get(), AT_DATA, AT_UNNAMED, 0));
  if (!data || ntfs_attr_map_whole_runlist(data.get()) != 0) Fail("cannot map $Bitmap");
  for (const runlist_element* run = data->rl; run->length != 0; ++run) {
    if (run->lcn < 0) continue;
    if (t.bitmapExtents++ == 0) t.bitmapStartLcn = run->lcn;
    t.bitmapClusters += run->length;
  }
  t.bitmapSize = (t.totalClusters / 32 + (t.totalClusters % 32 != 0 ? 1 : 0) + 1) * 32;
  t.totalFileRecords = volume->mft_na->initialized_size / t.bytesPerRecord;
  t.mftStartLcn = volume->mft_lcn;
  const std::int64_t last = t.totalClusters - 1;
  t.mftZoneStart = std::min<std::int64_t>(volume->mft_zone_start, last);
  t.mftZoneEnd = std::min<std::int64_t>(std::max<std::int64_t>(volume->mft_zone_end, t.mftZoneStart), last);
  t.mftStartOffset = t.bytesPerCluster * t.mftStartLcn;
  return t;
}

std::optional<FileFacts> ReadVolumeFile(const std::string& image, const std::string& path) {
  VolumePtr volume = Mount(image);
  InodePtr file(ntfs_pathname_to_inode(volume.get(), nullptr, path.c_str()));
  if (!file) return std::nullopt;
  FileFacts facts;
  facts.attributes = le32_to_cpu(file->flags);
  AttrPtr data(ntfs_attr_open(file.get(), AT_DATA, AT_UNNAMED, 0));
  if (!data) Fail("no data in " + path);
  facts.data.resize(static_cast<std::size_t>(data->data_size));
  if (ntfs_attr_pread(data.get(), 0, data->data_size, facts.data.data()) != data->data_size) Fail("read " + path);
  return facts;
}

void AddVolumeFolder(const std::string& image, const std::string& path) {
  VolumePtr volume = Mount(image, true);
  Create(volume.get(), path, S_IFDIR);
}

void AddVolumeFile(const std::string& image, const std::string& path, const std::string& bytes) {
  VolumePtr volume = Mount(image, true);
  InodePtr file = Create(volume.get(), path, S_IFREG);
  AttrPtr data(ntfs_attr_open(file.get(), AT_DATA, AT_UNNAMED, 0));
  const auto size = static_cast<s64>(bytes.size());
  if (!data || ntfs_attr_pwrite(data.get(), 0, size, bytes.data()) != size) Fail("cannot write " + path);
}

void SetFileAttributes(const std::string& image, const std::string& path, std::uint32_t attributes) {
  VolumePtr volume = Mount(image, true);
  InodePtr file(ntfs_pathname_to_inode(volume.get(), nullptr, path.c_str()));
  if (!file) Fail("no file " + path);
  file->flags = static_cast<FILE_ATTR_FLAGS>(cpu_to_le32(attributes));
  ntfs_inode_mark_dirty(file.get());
}

void SetVolumeFlags(const std::string& image, std::uint16_t flags) {
  VolumePtr volume = Mount(image, true);
  if (ntfs_volume_write_flags(volume.get(), cpu_to_le16(flags)) != 0) Fail("cannot set the volume flags");
}

std::int64_t RecordByteOffset(const std::string& image, std::int64_t record, std::int64_t byte) {
  VolumePtr volume = Mount(image);
  return RecordByte(volume.get(), record, byte);
}

std::int64_t MirrorRecordOffset(const std::string& image, std::int64_t record) {
  VolumePtr volume = Mount(image);
  return volume->mftmirr_lcn * volume->cluster_size + record * volume->mft_record_size;
}

std::int64_t FileRecord(const std::string& image, const std::string& path) {
  VolumePtr volume = Mount(image);
  InodePtr file(ntfs_pathname_to_inode(volume.get(), nullptr, path.c_str()));
  if (!file) Fail("no file " + path);
  return static_cast<std::int64_t>(file->mft_no);
}

std::vector<ByteRange> MarkerDeletionFootprint(const std::string& image) {
  VolumePtr volume = Mount(image);
  std::vector<ByteRange> ranges;
  InodePtr marker(ntfs_pathname_to_inode(volume.get(), nullptr, "/Zudozeze.dat"));
  if (!marker) Fail("no marker file");
  AddRecord(volume.get(), static_cast<std::int64_t>(marker->mft_no), ranges);
  AddRecord(volume.get(), FILE_root, ranges);
  InodePtr root = OpenSystemFile(volume.get(), FILE_root);
  if (AttrPtr index{ntfs_attr_open(root.get(), AT_INDEX_ALLOCATION, NTFS_INDEX_I30, 4)}) AddRuns(index.get(), ranges);
  if (NAttrNonResident(volume->mftbmp_na)) {
    AddRuns(volume->mftbmp_na, ranges);
  } else {
    AddRecord(volume.get(), FILE_MFT, ranges);
  }
  return ranges;
}

std::vector<std::int64_t> SectorsChangedOutside(const std::string& before, const std::string& after,
                                                const std::vector<ByteRange>& allowed) {
  const std::string a = vhtest::ReadFileBytes(before);
  const std::string b = vhtest::ReadFileBytes(after);
  constexpr std::int64_t kSector = 512;
  std::vector<std::int64_t> changed;
  const auto length = static_cast<std::int64_t>(std::max(a.size(), b.size()));
  for (std::int64_t at = 0; at < length; at += kSector) {
    auto part = [at](const std::string& s) {
      return at < static_cast<std::int64_t>(s.size()) ? s.substr(static_cast<std::size_t>(at), kSector) : "";
    };
    if (part(a) == part(b)) continue;
    const bool inside = std::any_of(allowed.begin(), allowed.end(),
                                    [at](const ByteRange& r) { return at < r.end && at + kSector > r.begin; });
    if (!inside) changed.push_back(at);
  }
  return changed;
}

}  // namespace e2e
