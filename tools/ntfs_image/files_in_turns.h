// Files written in turns, a few clusters at a time, so that each one's
// pieces lie between the others' and every file fragments.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cluster_placement.h"
#include "ntfs_writer.h"
#include "seeded_random.h"

namespace vh::ntfs_image {

// A created file whose contents are still to be written.
struct PendingFile {
  ChildPtr inode;
  AttrPtr data;
  std::vector<std::uint8_t> contents;
};

// The fewest and the most fragments of a file written in turns.
struct FragmentRange {
  std::int64_t least;
  std::int64_t most;
};

// Writes the files' whole clusters in pieces of one to four clusters, one
// file after another, then each file's last partial cluster where libntfs-3g
// puts it.
FragmentRange WriteInTurns(std::span<PendingFile> files, Interleaver& interleaver, SeededRandom& pieces,
                           std::size_t clusterSize);

}  // namespace vh::ntfs_image
