/*
 * Round-robin passes give each file one piece of its whole clusters through the shared Interleaver
 * until all are written. Then each file's partial tail is appended normally, and its run count
 * widens the returned range.
 */
#include "files_in_turns.h"

#include <algorithm>

namespace vh::ntfs_image {

FragmentRange WriteInTurns(std::span<PendingFile> files, Interleaver& interleaver, SeededRandom& pieces,
                           std::size_t clusterSize) {
  std::vector<std::size_t> written(files.size(), 0);
  for (bool more = true; more;) {
    more = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::span<const std::uint8_t> contents(files[i].contents);
      // Only whole clusters go in turns: 10000 bytes with 4096-byte clusters gives 8192, leaving
      // 1808 for the tail.
      const std::size_t whole = contents.size() / clusterSize * clusterSize;
      if (written[i] == whole) continue;
      const std::size_t piece =
          std::min(whole - written[i], static_cast<std::size_t>(pieces.Between(1, 4)) * clusterSize);
      interleaver.Append(files[i].data.get(), contents.subspan(written[i], piece));
      written[i] += piece;
      more = true;
    }
  }
  // With no files the range stays {INT64_MAX, 0}.
  FragmentRange range{INT64_MAX, 0};
  for (std::size_t i = 0; i < files.size(); ++i) {
    Append(files[i].data.get(), std::span<const std::uint8_t>(files[i].contents).subspan(written[i]));
    const std::int64_t runs = AllocatedRuns(files[i].data.get());
    range.least = std::min(range.least, runs);
    range.most = std::max(range.most, runs);
  }
  return range;
}

}  // namespace vh::ntfs_image
