/*
 * Answers a retrieval-pointers request for one cluster chain. The chain is read from the FAT and
 * merged into runs of adjacent clusters. The runs from the requested virtual cluster on are copied
 * into the caller's buffer as a header and as many extents as fit.
 */
#include "fs/fat/fat_retrieval_pointers.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "fs/fat/fat_table.h"
#include "ntfsctl.h"

namespace vh::fat {
namespace {

constexpr std::uint32_t kHeaderBytes = offsetof(RETRIEVAL_POINTERS_BUFFER, Extents);
constexpr std::uint32_t kRunBytes = sizeof(RETRIEVAL_POINTERS_EXTENT);

struct Run {
  std::int64_t startVcn;
  std::int64_t nextVcn;
  std::int64_t lcn;
};

std::vector<Run> RunsOf(const std::vector<std::uint32_t>& clusters) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    // Data-area clusters start at 2, so cluster 2 is logical cluster 0.
    const std::int64_t lcn = std::int64_t{clusters[i]} - 2;
    const auto vcn = static_cast<std::int64_t>(i);
    // A cluster extends the last run when it directly follows that run's last cluster: clusters 5,
    // 6, 7, 10 give VCN 0 to 3 at LCN 3 and VCN 3 to 4 at LCN 8.
    if (!runs.empty() && runs.back().lcn + (runs.back().nextVcn - runs.back().startVcn) == lcn) {
      ++runs.back().nextVcn;
    } else {
      runs.push_back({vcn, vcn + 1, lcn});
    }
  }
  return runs;
}

}  // namespace

NTSTATUS AnswerRetrievalPointers(FatVolume& volume, std::uint32_t firstCluster, const void* in, std::uint32_t inLength,
                                 void* out, std::uint32_t outLength, std::uint32_t& returned) {
  returned = 0;
  if (in == nullptr || inLength < sizeof(STARTING_VCN_INPUT_BUFFER)) return STATUS_INVALID_PARAMETER;
  if (out == nullptr || outLength < kHeaderBytes + kRunBytes) return STATUS_BUFFER_TOO_SMALL;
  STARTING_VCN_INPUT_BUFFER start;
  // Copied out so that the input buffer need not be aligned for the structure.
  std::memcpy(&start, in, sizeof start);
  if (start.StartingVcn.QuadPart < 0) return STATUS_INVALID_PARAMETER;

  FatTable fat(*volume.image, volume.geometry);
  std::vector<std::uint32_t> clusters;
  if (NTSTATUS s = fat.ReadChain(firstCluster, clusters); NtError(s)) return s;
  const std::vector<Run> runs = RunsOf(clusters);
  std::size_t first = 0;
  while (first < runs.size() && runs[first].nextVcn <= start.StartingVcn.QuadPart) ++first;
  if (first == runs.size()) return STATUS_END_OF_FILE;

  const std::size_t room = (outLength - kHeaderBytes) / kRunBytes;
  const std::size_t count = std::min(room, runs.size() - first);
  auto* bytes = static_cast<std::uint8_t*>(out);
  const DWORD extentCount = static_cast<DWORD>(count);
  std::memcpy(bytes + offsetof(RETRIEVAL_POINTERS_BUFFER, ExtentCount), &extentCount, sizeof extentCount);
  std::memcpy(bytes + offsetof(RETRIEVAL_POINTERS_BUFFER, StartingVcn), &runs[first].startVcn, sizeof(std::int64_t));
  for (std::size_t i = 0; i < count; ++i) {
    RETRIEVAL_POINTERS_EXTENT extent{};
    extent.NextVcn.QuadPart = runs[first + i].nextVcn;
    extent.Lcn.QuadPart = runs[first + i].lcn;
    std::memcpy(bytes + kHeaderBytes + i * kRunBytes, &extent, sizeof extent);
  }
  returned = static_cast<std::uint32_t>(kHeaderBytes + count * kRunBytes);
  // returned already counts the extents written, so a caller told of overflow still gets the ones
  // that fit.
  return count < runs.size() - first ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

}  // namespace vh::fat
