// What libntfs-3g reads on an NTFS image: geometry, fixed-up file records,
// the MFT bitmap, each attribute record's runs and every file's path. The
// tests compare the program's own record layer with it. Plain C++ types
// only: libntfs-3g's headers stay inside ntfs_truth.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ntfstruth {

struct Geometry {
  std::int64_t bytesPerSector = 0;
  std::int64_t bytesPerCluster = 0;
  std::int64_t bytesPerRecord = 0;
  std::int64_t totalClusters = 0;
  std::int64_t freeClusters = 0;
  std::int64_t mftLcn = 0;
  std::int64_t mftMirrorLcn = 0;
  std::int64_t mftRecords = 0;  // initialized size of the MFT's data in records
};

struct Run {
  std::int64_t lcn;  // -1: a hole
  std::int64_t length;
  bool operator==(const Run&) const = default;
};

// Runs that continue each other on disk merged into one; holes never merge.
inline std::vector<Run> MergedRuns(const std::vector<Run>& runs) {
  std::vector<Run> merged;
  for (const Run& run : runs) {
    if (!merged.empty() && run.lcn >= 0 && merged.back().lcn >= 0 &&
        merged.back().lcn + merged.back().length == run.lcn) {
      merged.back().length += run.length;
    } else {
      merged.push_back(run);
    }
  }
  return merged;
}

// One attribute record of a file, in the base record or an extension record.
struct AttributeRecord {
  std::int64_t record;
  std::uint32_t type;
  std::uint32_t instance;
  std::u16string name;
  bool nonResident;
  std::vector<Run> runs;  // this record's part of the attribute
};

struct FileShape {
  bool directory = false;
  bool attributeList = false;
  bool attributeListNonResident = false;
};

class Volume {
 public:
  // Mounts the image read-only (or read-write); throws std::runtime_error on failure.
  explicit Volume(const std::string& image, bool writable = false);
  ~Volume();
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  Geometry geometry() const;
  // The MFT's bitmap bytes.
  std::vector<std::uint8_t> mftBitmap() const;
  bool inUse(std::int64_t record) const;
  // The record as libntfs-3g reads it through the MFT, fixups removed;
  // empty when it cannot be read.
  std::vector<std::uint8_t> record(std::int64_t record) const;
  // The runs of the MFT's own data.
  std::vector<Run> mftRuns() const;
  // Every attribute record of the file whose base record this is.
  std::vector<AttributeRecord> attributeRecords(std::int64_t base) const;
  // The whole runlist of the first attribute of a type (named or not).
  std::vector<Run> firstAttributeRuns(std::int64_t base, std::uint32_t type) const;
  FileShape shape(std::int64_t base) const;
  // The path below the root ("\dir\file") of every file reachable from the
  // root by its long names, by record number.
  std::map<std::int64_t, std::u16string> paths() const;
  // The file attributes of the standard information.
  std::uint32_t fileAttributes(std::int64_t base) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ntfstruth
