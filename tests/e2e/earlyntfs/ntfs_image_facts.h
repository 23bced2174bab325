// What the end-to-end tests derive from libntfs-3g's view of an NTFS image:
// the volume data table the program shows, and where deleting the marker
// may write. Failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vhtest::e2e {

// The values of the volume data table, as libntfs-3g sees the volume.
struct VolumeTable {
  std::int64_t bytesPerSector = 0;
  std::int64_t bytesPerCluster = 0;
  std::int64_t sectorsPerCluster = 0;
  std::int64_t totalClusters = 0;
  std::int64_t bytesPerRecord = 0;
  std::int64_t bitmapStartLcn = 0;
  std::int64_t bitmapExtents = 0;
  std::int64_t bitmapClusters = 0;
  std::int64_t bitmapSize = 0;  // bits, whole 32-bit words and one more word
  std::int64_t totalFileRecords = 0;
  std::int64_t mftStartLcn = 0;
  std::int64_t mftZoneStart = 0;
  std::int64_t mftZoneEnd = 0;
  std::int64_t mftStartOffset = 0;
};

VolumeTable ReadVolumeTable(const std::string& image);

struct ByteRange {
  std::int64_t begin;
  std::int64_t end;
};

// Where deleting the marker file from the root directory may write: the
// marker's and the root's MFT records (with their mirror copies), the root's
// index blocks and the MFT bitmap.
std::vector<ByteRange> MarkerDeletionFootprint(const std::string& image);

// The 512-byte sectors (by byte offset) in which two images differ outside
// the given ranges; every sector when their sizes differ.
std::vector<std::int64_t> SectorsChangedOutside(const std::string& before, const std::string& after,
                                                const std::vector<ByteRange>& allowed);

}  // namespace vhtest::e2e
