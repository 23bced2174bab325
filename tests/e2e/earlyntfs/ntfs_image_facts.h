// What libntfs-3g itself reads on an NTFS image, independently of the
// program and of the machine's driver, and the few changes the tests make to
// an image through it. Every call mounts the image and unmounts it again;
// failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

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

struct FileFacts {
  std::uint32_t attributes = 0;  // of the standard information
  std::string data;              // the unnamed data stream
};

// Paths are "/folder/name" on the volume.
// The file at the path, or nothing when there is none.
std::optional<FileFacts> ReadVolumeFile(const std::string& image, const std::string& path);
// Creates the file with the given data, or the folder, in an existing folder.
void AddVolumeFile(const std::string& image, const std::string& path, const std::string& data);
void AddVolumeFolder(const std::string& image, const std::string& path);
// Sets the file attributes of the standard information (0x1: read-only).
void SetFileAttributes(const std::string& image, const std::string& path, std::uint32_t attributes);
// Sets the flags of the volume information (bit 0x1: dirty).
void SetVolumeFlags(const std::string& image, std::uint16_t flags);
// The byte offset on the image of a byte of an MFT record.
std::int64_t RecordByteOffset(const std::string& image, std::int64_t record, std::int64_t byte);
// The byte offset on the image of an MFT record's copy in the MFT mirror.
std::int64_t MirrorRecordOffset(const std::string& image, std::int64_t record);
// The MFT record number of the file at the path.
std::int64_t FileRecord(const std::string& image, const std::string& path);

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

}  // namespace e2e
