/*
 * Reads volume facts through vhtest::NtfsReference (libntfs-3g) to fill the volume data table the
 * tests compare with the screen. It also lists the byte ranges that deleting the root's marker may
 * write, and compares two images sector by sector outside such ranges. MarkerDeletionFootprint and
 * SectorsChangedOutside work as a pair: the footprint is taken from the image before the boot, and
 * then excuses the matching sectors changed in the image after it.
 */
#include "ntfs_image_facts.h"

#include <algorithm>

#include "ntfs_reference.h"
#include "temp_folder.h"

namespace vhtest::e2e {
namespace {

// NTFS system record numbers ($MFT, the root directory, $Bitmap) and attribute type codes ($DATA,
// $INDEX_ALLOCATION, $BITMAP).
constexpr std::int64_t kMftRecord = 0;
constexpr std::int64_t kRootRecord = 5;
constexpr std::int64_t kBitmapRecord = 6;
constexpr std::uint32_t kData = 0x80;
constexpr std::uint32_t kIndexAllocation = 0xA0;
constexpr std::uint32_t kBitmap = 0xB0;

}  // namespace

VolumeTable ReadVolumeTable(const std::string& image) {
  const vhtest::NtfsReference volume(image);
  const vhtest::NtfsFacts facts = volume.Facts();
  VolumeTable t;
  t.bytesPerSector = facts.bytesPerSector;
  t.bytesPerCluster = facts.bytesPerCluster;
  t.sectorsPerCluster = t.bytesPerCluster / t.bytesPerSector;
  t.totalClusters = facts.totalClusters;
  t.bytesPerRecord = facts.bytesPerRecord;
  for (const vhtest::NtfsRun& run : volume.Runs(kBitmapRecord, kData)) {
    // Runs with a negative LCN hold no clusters, so they count neither as extents nor toward the
    // start.
    if (run.lcn < 0) continue;
    if (t.bitmapExtents++ == 0) t.bitmapStartLcn = run.lcn;
    t.bitmapClusters += run.length;
  }
  // Rounds the cluster count up to whole 32-bit words, adds one word, and gives the result in
  // bits. For example, 4100 clusters gives 128 + 1 + 1 = 130 words, which is 4160 bits.
  t.bitmapSize = (t.totalClusters / 32 + (t.totalClusters % 32 != 0 ? 1 : 0) + 1) * 32;
  // The record count comes from the MFT's valid data length, not from its allocated size.
  t.totalFileRecords = facts.mftValidDataLength / t.bytesPerRecord;
  t.mftStartLcn = facts.mftLcn;
  const std::int64_t last = t.totalClusters - 1;
  t.mftZoneStart = std::min<std::int64_t>(facts.mftZoneStart, last);
  // The zone is clamped to the last cluster, and its end is never placed before its start.
  t.mftZoneEnd = std::min<std::int64_t>(std::max<std::int64_t>(facts.mftZoneEnd, t.mftZoneStart), last);
  t.mftStartOffset = t.bytesPerCluster * t.mftStartLcn;
  return t;
}

std::vector<ByteRange> MarkerDeletionFootprint(const std::string& image) {
  const vhtest::NtfsReference volume(image);
  const vhtest::NtfsFacts facts = volume.Facts();
  const std::int64_t cluster = facts.bytesPerCluster;
  const std::int64_t recordBytes = facts.bytesPerRecord;
  std::vector<ByteRange> ranges;
  // The record in the MFT, and its copy when the MFT mirror holds one.
  auto addRecord = [&](std::int64_t record) {
    // A record larger than a cluster may lie in clusters that are not next to each other, so each
    // cluster-sized piece is located on its own. For example, 1024-byte records with 512-byte
    // clusters give two ranges; when clusters are at least as large as a record, there is one
    // range of the record's size.
    const std::int64_t step = std::min(cluster, recordBytes);
    for (std::int64_t byte = 0; byte < recordBytes; byte += step) {
      const std::int64_t at = volume.RecordByteOffset(record, byte);
      ranges.push_back({at, at + step});
    }
    // The mirror holds copies of only the first mftMirrorRecords records, so only those records
    // get a second range.
    if (record < facts.mftMirrorRecords) {
      const std::int64_t at = volume.MirrorRecordOffset(record);
      ranges.push_back({at, at + recordBytes});
    }
  };
  // The runs that hold clusters, as byte ranges.
  auto addRuns = [&](const std::vector<vhtest::NtfsRun>& runs) {
    for (const vhtest::NtfsRun& run : runs) {
      if (run.lcn >= 0) ranges.push_back({run.lcn * cluster, (run.lcn + run.length) * cluster});
    }
  };
  addRecord(volume.RecordOf("/Zudozeze.dat"));
  addRecord(kRootRecord);
  addRuns(volume.Runs(kRootRecord, kIndexAllocation, u"$I30"));
  // A resident MFT bitmap has no runs: it lies in the MFT's own record.
  const std::vector<vhtest::NtfsRun> mftBitmap = volume.Runs(kMftRecord, kBitmap);
  if (mftBitmap.empty()) {
    addRecord(kMftRecord);
  } else {
    addRuns(mftBitmap);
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
      // Gives up to 512 bytes; the last piece may be shorter, and past the end of the file it is
      // empty, so every trailing sector of the longer image differs.
      return at < static_cast<std::int64_t>(s.size()) ? s.substr(static_cast<std::size_t>(at), kSector) : "";
    };
    if (part(a) == part(b)) continue;
    const bool inside = std::any_of(allowed.begin(), allowed.end(),
                                    [at](const ByteRange& r) { return at < r.end && at + kSector > r.begin; });
    if (!inside) changed.push_back(at);
  }
  return changed;
}

}  // namespace vhtest::e2e
