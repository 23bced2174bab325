// What libntfs-3g itself reports about an NTFS image, read without the
// driver under test, and changes made to the image through the library.
// Every call mounts the image and unmounts it again; failures throw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ntfsref {

struct Facts {
  std::uint64_t serialNumber = 0;
  std::int64_t numberSectors = 0;
  std::int64_t totalClusters = 0;
  std::int64_t freeClusters = 0;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t bytesPerCluster = 0;
  std::uint32_t bytesPerRecord = 0;
  std::int64_t mftValidDataLength = 0;
  std::int64_t mftLcn = 0;
  std::int64_t mftMirrorLcn = 0;
  std::int64_t mftZoneStart = 0;
  std::int64_t mftZoneEnd = 0;
  std::uint16_t volumeFlags = 0;
  std::u16string label;
};

Facts ReadFacts(const std::string& image);
// The data of $Bitmap, as stored.
std::vector<std::uint8_t> ClusterBitmap(const std::string& image);
// The $BITMAP attribute of $MFT.
std::vector<std::uint8_t> MftBitmap(const std::string& image);
// Record `number` read from $MFT's data with its fixups undone.
std::vector<std::uint8_t> FixedUpRecord(const std::string& image, std::uint64_t number);

void SetVolumeFlags(const std::string& image, std::uint16_t flags);

// Paths are '/'-separated below the root; names as stored.
void MakeDirectory(const std::string& image, const std::string& path);
// Appends to the file, creating it when it does not exist yet.
void AppendFile(const std::string& image, const std::string& path, const std::string& bytes);
void SetAttributes(const std::string& image, const std::string& path, std::uint32_t attributes);
void Delete(const std::string& image, const std::string& path);
std::optional<std::string> ReadFile(const std::string& image, const std::string& path);
std::uint32_t Attributes(const std::string& image, const std::string& path);
// The record number of the file at path.
std::uint64_t RecordOf(const std::string& image, const std::string& path);

}  // namespace ntfsref
