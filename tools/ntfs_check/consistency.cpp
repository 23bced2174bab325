/*
 * Runs the volume's consistency checks and appends a problem line for each fault: the image's
 * size, the MFT mirror, then every MFT record's attributes fed to a ClusterMap. Once $Bitmap is
 * read, FindSuspects records the leaks and says whether a second MFT scan must name the attributes
 * behind suspect clusters; Check then reports them. Files in the lines are named through
 * RecordNames. The namer marks record numbers while scanning, and Resolve runs last over the lines
 * added since firstProblem.
 */
#include "consistency.h"

#include "cluster_map.h"
#include "mft_record.h"
#include "mft_scan.h"
#include "mirror_check.h"
#include "read_only_volume.h"
#include "record_names.h"

namespace vh::ntfs_check {
namespace {

// $Bitmap's data, or empty with a problem line when it cannot be read or
// does not cover the volume.
std::vector<std::uint8_t> ReadVolumeBitmap(ntfs_volume* volume, std::vector<std::string>& problems) {
  InodePtr inode(ntfs_inode_open(volume, FILE_Bitmap));
  // When the inode cannot be opened, the data attribute is not tried either, and both failures
  // give the same problem line.
  AttrPtr data(inode ? ntfs_attr_open(inode.get(), AT_DATA, AT_UNNAMED, 0) : nullptr);
  if (!data) {
    problems.push_back("cannot open $Bitmap");
    return {};
  }
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(data->data_size));
  if (ntfs_attr_pread(data.get(), 0, data->data_size, bitmap.data()) != data->data_size) {
    problems.push_back("cannot read $Bitmap");
    return {};
  }
  // $Bitmap needs a bit per cluster: 8 bits per byte of data.
  if (data->data_size * 8 < volume->nr_clusters) {
    problems.push_back("$Bitmap holds " + std::to_string(data->data_size * 8) + " bits for " +
                       std::to_string(volume->nr_clusters) + " clusters");
    return {};
  }
  return bitmap;
}

// The number of the file's base record that the record belongs to.
std::int64_t BaseRecord(std::int64_t number, std::span<const std::uint8_t> record) {
  const auto* header = reinterpret_cast<const MFT_RECORD*>(record.data());
  // An extension record names its base record in base_mft_record. A base record holds zero there,
  // so its own number is returned.
  return header->base_mft_record != 0 ? static_cast<std::int64_t>(MREF_LE(header->base_mft_record)) : number;
}

// A truncated image leaves the end of the volume unreadable.
void CheckImageSize(ntfs_volume* volume, std::vector<std::string>& problems) {
  // A negative size means the size could not be learnt, and the check is skipped.
  const s64 deviceBytes = ntfs_device_size_get(volume->dev, 1);
  const s64 volumeBytes = volume->nr_clusters * static_cast<s64>(volume->cluster_size);
  if (deviceBytes >= 0 && deviceBytes < volumeBytes) {
    problems.push_back("the image holds " + std::to_string(deviceBytes) + " bytes but the volume needs " +
                       std::to_string(volumeBytes));
  }
}

}  // namespace

void CheckConsistency(ntfs_volume* volume, std::vector<std::string>& problems, Leaks& leaks) {
  // Marks where this call's problem lines begin, so Resolve works only on them.
  const std::size_t firstProblem = problems.size();
  RecordNames names;
  auto namer = [&names](std::int64_t record) { return names.Mark(record); };

  CheckImageSize(volume, problems);
  CheckMftMirror(volume, problems);
  ClusterMap clusters(volume->nr_clusters);
  ScanMft(volume, problems, [&](std::int64_t number, std::span<const std::uint8_t> record) {
    std::string why;
    bool sound = ForEachAttribute(
        record,
        [&](const ATTR_RECORD& attribute) {
          // why is shared with ForEachAttribute, which also sets it for a record it cannot walk.
          if (attribute.non_resident && !clusters.Mark(volume, attribute, why)) {
            problems.push_back("MFT record " + std::to_string(number) + " (" + namer(BaseRecord(number, record)) +
                               "): " + why);
          }
        },
        why);
    if (!sound) {
      problems.push_back("MFT record " + std::to_string(number) + " (" + namer(BaseRecord(number, record)) +
                         "): " + why);
    }
  });
  const std::vector<std::uint8_t> bitmap = ReadVolumeBitmap(volume, problems);
  if (!bitmap.empty() && clusters.FindSuspects(bitmap, leaks)) {
    // The second scan's problem lines are dropped, because the first scan already reported the
    // same records.
    std::vector<std::string> reported;  // the first pass has told them
    ScanMft(volume, reported, [&](std::int64_t number, std::span<const std::uint8_t> record) {
      std::string why;
      ForEachAttribute(
          record,
          [&](const ATTR_RECORD& attribute) {
            if (attribute.non_resident) clusters.Keep(volume, BaseRecord(number, record), attribute);
          },
          why);
    });
    clusters.Check(bitmap, namer, problems);
  }
  // Runs last, after every problem line from both scans exists.
  names.Resolve(volume, problems, firstProblem);
}

}  // namespace vh::ntfs_check
