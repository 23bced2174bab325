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

std::optional<FileFacts> ReadRootFile(const std::string& image, const std::string& name) {
  VolumePtr volume = Mount(image);
  InodePtr file(ntfs_pathname_to_inode(volume.get(), nullptr, ("/" + name).c_str()));
  if (!file) return std::nullopt;
  FileFacts facts;
  facts.attributes = le32_to_cpu(file->flags);
  AttrPtr data(ntfs_attr_open(file.get(), AT_DATA, AT_UNNAMED, 0));
  if (!data) Fail("no data in " + name);
  facts.data.resize(static_cast<std::size_t>(data->data_size));
  if (ntfs_attr_pread(data.get(), 0, data->data_size, facts.data.data()) != data->data_size) Fail("read " + name);
  return facts;
}

void AddRootFile(const std::string& image, const std::string& name, const std::string& bytes) {
  VolumePtr volume = Mount(image, true);
  InodePtr root = OpenSystemFile(volume.get(), FILE_root);
  std::vector<ntfschar> uname = Unicode(name);
  InodePtr file(ntfs_create(root.get(), 0, uname.data(), static_cast<u8>(uname.size()), S_IFREG));
  if (!file) Fail("cannot create " + name);
  // Closed before the file is written: writing the file updates its entry in
  // the root, which libntfs-3g must not find open twice.
  root.reset();
  AttrPtr data(ntfs_attr_open(file.get(), AT_DATA, AT_UNNAMED, 0));
  const auto size = static_cast<s64>(bytes.size());
  if (!data || ntfs_attr_pwrite(data.get(), 0, size, bytes.data()) != size) Fail("cannot write " + name);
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

std::int64_t RootFileRecord(const std::string& image, const std::string& name) {
  VolumePtr volume = Mount(image);
  InodePtr file(ntfs_pathname_to_inode(volume.get(), nullptr, ("/" + name).c_str()));
  if (!file) Fail("no file " + name);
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
