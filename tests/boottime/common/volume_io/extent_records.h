// Extent lists written in tests as {first cluster, cluster count} pairs.
#pragma once

#include <ostream>
#include <vector>

#include "VolData.h"

// gtest compares vectors of these with the defaulted ==, and PrintTo makes a failure print each as
// {start, count}.
struct Span {
  LONGLONG start;
  LONGLONG count;
  bool operator==(const Span&) const = default;
};

inline void PrintTo(const Span& span, std::ostream* os) { *os << "{" << span.start << ", " << span.count << "}"; }

// Every EXTENT_LIST field other than the run's start and count is left zero.
inline std::vector<EXTENT_LIST> ExtentRecords(const std::vector<Span>& runs) {
  std::vector<EXTENT_LIST> records;
  for (const Span& run : runs) {
    EXTENT_LIST record{};
    record.StartingLcn = run.start;
    record.ClusterCount = run.count;
    records.push_back(record);
  }
  return records;
}
