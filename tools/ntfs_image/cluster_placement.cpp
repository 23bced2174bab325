#include "cluster_placement.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ntfs_writer.h"

namespace vh::ntfs_image {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw VolumeError(what + ": " + std::strerror(errno)); }

std::vector<std::uint8_t> ReadBitmap(ntfs_volume* volume) {
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(volume->lcnbmp_na->data_size));
  if (ntfs_attr_pread(volume->lcnbmp_na, 0, static_cast<s64>(bitmap.size()), bitmap.data()) !=
      static_cast<s64>(bitmap.size())) {
    Fail("cannot read $Bitmap");
  }
  return bitmap;
}

bool IsFree(const std::vector<std::uint8_t>& bitmap, std::int64_t lcn) {
  return (bitmap[static_cast<std::size_t>(lcn / 8)] >> (lcn % 8) & 1) == 0;
}

}  // namespace

std::int64_t FindFreeClusters(ntfs_volume* volume, std::int64_t from, std::int64_t count) {
  const std::vector<std::uint8_t> bitmap = ReadBitmap(volume);
  const std::int64_t end = volume->nr_clusters;
  const std::int64_t zoneStart = volume->mft_zone_end < end ? volume->mft_zone_end : 0;
  auto search = [&](std::int64_t first, std::int64_t last) -> std::int64_t {
    std::int64_t runStart = first;
    for (std::int64_t lcn = first; lcn < last; ++lcn) {
      if (!IsFree(bitmap, lcn)) {
        runStart = lcn + 1;
      } else if (lcn + 1 - runStart == count) {
        return runStart;
      }
    }
    return -1;
  };
  std::int64_t found = search(from, end);
  if (found < 0) found = search(zoneStart, end);
  if (found < 0) {
    throw VolumeError("the volume is too small: no " + std::to_string(count) + " free clusters in a row are left");
  }
  return found;
}

void AppendAtCluster(ntfs_attr* stream, std::int64_t lcn, std::span<const std::uint8_t> bytes) {
  ntfs_volume* volume = stream->ni->vol;
  const std::int64_t clusterSize = volume->cluster_size;
  if (!NAttrNonResident(stream) && ntfs_attr_force_non_resident(stream) != 0) Fail("cannot make a stream non-resident");
  if (stream->data_size % clusterSize != 0 || stream->data_size != stream->allocated_size) {
    errno = EINVAL;
    Fail("a stream must end on a cluster boundary to be appended to in chosen clusters");
  }
  if (ntfs_attr_map_whole_runlist(stream) != 0) Fail("cannot map a runlist");
  const std::int64_t count = (static_cast<std::int64_t>(bytes.size()) + clusterSize - 1) / clusterSize;
  const VCN firstVcn = stream->allocated_size / clusterSize;
  runlist_element* added = ntfs_cluster_alloc(volume, firstVcn, count, lcn, DATA_ZONE);
  if (added == nullptr) Fail("cannot allocate " + std::to_string(count) + " clusters");
  if (added[0].lcn != lcn || added[0].length != count) {
    ntfs_cluster_free_from_rl(volume, added);
    std::free(added);
    errno = EBUSY;
    Fail("clusters " + std::to_string(lcn) + "+" + std::to_string(count) + " are not free");
  }
  runlist_element* merged = ntfs_runlists_merge(stream->rl, added);
  if (merged == nullptr) {
    ntfs_cluster_free_from_rl(volume, added);
    std::free(added);
    Fail("cannot merge runlists");
  }
  stream->rl = merged;
  NAttrSetRunlistDirty(stream);
  stream->allocated_size += count * clusterSize;
  if (ntfs_attr_update_mapping_pairs(stream, 0) != 0) Fail("cannot write mapping pairs");
  WriteAt(stream, stream->data_size, bytes);
}

std::int64_t EndCluster(ntfs_attr* stream) {
  if (!NAttrNonResident(stream)) return -1;
  if (ntfs_attr_map_whole_runlist(stream) != 0) Fail("cannot map a runlist");
  std::int64_t end = -1;
  for (const runlist_element* run = stream->rl; run->length != 0; ++run) {
    if (run->lcn >= 0) end = run->lcn + run->length;
  }
  return end;
}

}  // namespace vh::ntfs_image
