// What libntfs-3g reads on an NTFS image beyond the shared reference: each
// attribute record's runs, the shape of a file and every file's path. The
// tests compare the program's own record layer with it. Plain C++ types
// only: libntfs-3g's headers stay inside ntfs_truth.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ntfs_reference.h"

namespace vhtest::ntfstruth {

// Runs that continue each other on disk merged into one; holes never merge.
inline std::vector<vhtest::NtfsRun> MergedRuns(const std::vector<vhtest::NtfsRun>& runs) {
  std::vector<vhtest::NtfsRun> merged;
  for (const vhtest::NtfsRun& run : runs) {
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
  std::vector<vhtest::NtfsRun> runs;  // this record's part of the attribute
};

struct FileShape {
  bool directory = false;
  bool attributeList = false;
  bool attributeListNonResident = false;
};

// The image mounted read-only, with the questions only these tests ask.
class Volume : public vhtest::NtfsReference {
 public:
  using NtfsReference::NtfsReference;

  // Every attribute record of the file whose base record this is.
  std::vector<AttributeRecord> attributeRecords(std::int64_t base) const;
  // The whole runlist of the first attribute of a type (named or not).
  std::vector<vhtest::NtfsRun> firstAttributeRuns(std::int64_t base, std::uint32_t type) const;
  FileShape shape(std::int64_t base) const;
  // The path below the root ("\dir\file") of every file reachable from the
  // root by its long names, by record number.
  std::map<std::int64_t, std::u16string> paths() const;
};

}  // namespace vhtest::ntfstruth
