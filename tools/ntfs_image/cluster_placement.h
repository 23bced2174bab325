// Putting a stream's next clusters exactly where the maker wants them.
//
// libntfs-3g places the clusters of an appended piece right after the
// stream's last ones when they are free, and otherwise wherever its zone
// allocator finds the largest free range; two files appended to in turns
// therefore fragment only by chance. The maker chooses the clusters itself,
// allocates them through libntfs-3g's cluster allocator and lets libntfs-3g
// write the mapping pairs, exactly as its own appends do.
#pragma once

#include <cstdint>
#include <span>

#include "libntfs3g.h"

namespace vh::ntfs_image {

// The first cluster at or after from that begins count free clusters,
// searching on from the start of the data zone when there is none up to the
// end of the volume; throws VolumeError when the volume has no such range.
std::int64_t FindFreeClusters(ntfs_volume* volume, std::int64_t from, std::int64_t count);

// Appends bytes to the stream in new clusters that start at lcn, which must
// begin enough free clusters. The stream's size must be a whole number of
// clusters. Throws VolumeError on failure.
void AppendAtCluster(ntfs_attr* stream, std::int64_t lcn, std::span<const std::uint8_t> bytes);

// Appends pieces one after another from the start of the data zone, so files
// appended to in turns take clusters in turns.
class Interleaver {
 public:
  explicit Interleaver(ntfs_volume* volume) : volume_(volume), next_(volume->mft_zone_end) {}
  void Append(ntfs_attr* stream, std::span<const std::uint8_t> bytes);

 private:
  ntfs_volume* volume_;
  std::int64_t next_;
};

// The cluster after the stream's last allocated one.
std::int64_t EndCluster(ntfs_attr* stream);

}  // namespace vh::ntfs_image
