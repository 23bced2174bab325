/*
 * Places stream data at chosen clusters of an NTFS volume. FindFreeClusters searches $Bitmap for a
 * run of free clusters starting at a given cluster. If that fails, it searches again from the end
 * of the MFT zone. AppendAtCluster allocates exactly that run after a stream's last cluster and
 * writes the bytes there. Interleaver chains these calls so that successive appends follow one
 * another on disk. EndCluster reports where a stream's allocated data currently ends.
 */
#include "cluster_placement.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ntfs_writer.h"

namespace vh::ntfs_image {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw VolumeError(what + ": " + std::strerror(errno)); }

// The bitmap is read a window at a time from where the search starts, so a
// search near its start costs little even on a volume of terabytes.
constexpr std::int64_t kBitmapWindowBytes = 64 * 1024;

// The first run of count free clusters from first up to last, or -1.
std::int64_t SearchFreeRun(ntfs_volume* volume, std::int64_t first, std::int64_t last, std::int64_t count) {
  std::vector<std::uint8_t> window(
      static_cast<std::size_t>(std::min<s64>(kBitmapWindowBytes, volume->lcnbmp_na->data_size)));
  std::int64_t windowStart = -1;
  std::int64_t runStart = first;
  for (std::int64_t lcn = first; lcn < last; ++lcn) {
    const std::int64_t byte = lcn / 8;
    // The window is refilled, starting at the current byte, whenever lcn's byte falls outside it.
    // Near the end of the bitmap the read is shortened to what remains.
    if (windowStart < 0 || byte >= windowStart + kBitmapWindowBytes) {
      windowStart = byte;
      const s64 length = std::min<s64>(kBitmapWindowBytes, volume->lcnbmp_na->data_size - windowStart);
      if (ntfs_attr_pread(volume->lcnbmp_na, windowStart, length, window.data()) != length) Fail("cannot read $Bitmap");
    }
    // A used cluster restarts the run just after it. For example, with count 3, cluster 12 used
    // and clusters 13 to 15 free, the run restarts at 13 and is returned when lcn reaches 15.
    if ((window[static_cast<std::size_t>(byte - windowStart)] >> (lcn % 8) & 1) != 0) {
      runStart = lcn + 1;
    } else if (lcn + 1 - runStart == count) {
      return runStart;
    }
  }
  return -1;
}

}  // namespace

std::int64_t FindFreeClusters(ntfs_volume* volume, std::int64_t from, std::int64_t count) {
  const std::int64_t end = volume->nr_clusters;
  // The second search starts at the end of the MFT zone, or at cluster 0 when that end lies
  // outside the volume.
  const std::int64_t zoneStart = volume->mft_zone_end < end ? volume->mft_zone_end : 0;
  std::int64_t found = SearchFreeRun(volume, from, end, count);
  if (found < 0) found = SearchFreeRun(volume, zoneStart, end, count);
  if (found < 0) {
    throw VolumeError("the volume is too small: no " + std::to_string(count) + " free clusters in a row are left");
  }
  return found;
}

void AppendAtCluster(ntfs_attr* stream, std::int64_t lcn, std::span<const std::uint8_t> bytes) {
  ntfs_volume* volume = stream->ni->vol;
  const std::int64_t clusterSize = volume->cluster_size;
  if (!NAttrNonResident(stream) && ntfs_attr_force_non_resident(stream) != 0) Fail("cannot make a stream non-resident");
  // The new clusters follow the allocated ones, and the bytes are written at data_size. The data
  // must therefore fill its allocation exactly, up to a cluster boundary, for the bytes to start
  // at lcn.
  if (stream->data_size % clusterSize != 0 || stream->data_size != stream->allocated_size) {
    errno = EINVAL;
    Fail("a stream must end on a cluster boundary to be appended to in chosen clusters");
  }
  if (ntfs_attr_map_whole_runlist(stream) != 0) Fail("cannot map a runlist");
  const std::int64_t count = (static_cast<std::int64_t>(bytes.size()) + clusterSize - 1) / clusterSize;
  const VCN firstVcn = stream->allocated_size / clusterSize;
  runlist_element* added = ntfs_cluster_alloc(volume, firstVcn, count, lcn, DATA_ZONE);
  if (added == nullptr) Fail("cannot allocate " + std::to_string(count) + " clusters");
  // Any result other than one run of count clusters at lcn is released again and reported as not
  // free.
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
  // The allocated size grows by whole clusters. For 5000 bytes with 4096-byte clusters, count is 2
  // and 8192 bytes are added.
  stream->allocated_size += count * clusterSize;
  if (ntfs_attr_update_mapping_pairs(stream, 0) != 0) Fail("cannot write mapping pairs");
  WriteAt(stream, stream->data_size, bytes);
}

void Interleaver::Append(ntfs_attr* stream, std::span<const std::uint8_t> bytes) {
  const std::int64_t clusterSize = volume_->cluster_size;
  const std::int64_t count = (static_cast<std::int64_t>(bytes.size()) + clusterSize - 1) / clusterSize;
  const std::int64_t lcn = FindFreeClusters(volume_, next_, count);
  AppendAtCluster(stream, lcn, bytes);
  // The next append searches from just past this run, so consecutive appends lie back to back
  // wherever space allows.
  next_ = lcn + count;
}

std::int64_t EndCluster(ntfs_attr* stream) {
  if (!NAttrNonResident(stream)) return -1;
  if (ntfs_attr_map_whole_runlist(stream) != 0) Fail("cannot map a runlist");
  std::int64_t end = -1;
  // Walks the runs up to the terminating zero-length element. Runs with a negative LCN, such as
  // holes, are skipped, so the result is the end of the last allocated run.
  for (const runlist_element* run = stream->rl; run->length != 0; ++run) {
    if (run->lcn >= 0) end = run->lcn + run->length;
  }
  return end;
}

}  // namespace vh::ntfs_image
