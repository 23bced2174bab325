// A file the image maker does not make: sparse data in so many islands that
// its runs spread over extension records, followed by a named stream.
#pragma once

#include <string>

namespace vhtest::ntfstruth {

// Adds \islands.bin to the image through libntfs-3g: one cluster of data at
// every other cluster, `islands` times, and the stream "tail" of three clusters.
void AddSparseIslands(const std::string& image, int islands);

}  // namespace vhtest::ntfstruth
