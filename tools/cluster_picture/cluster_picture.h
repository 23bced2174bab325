// The picture of a volume's clusters that the report tools draw: a PNG of
// square cells, 128 to a row, each standing for an equal group of clusters
// and coloured by the most telling use among them (a fragmented file shows
// through free space and contiguous files; free shows only where all is free).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vh::tools {

// In rising order of what a cell shows.
enum class ClusterUse : std::uint8_t {
  kFree,
  kMftZone,  // free, but kept for the MFT's growth
  kContiguousFile,
  kDirectory,
  kAttribute,  // a non-resident attribute other than data or an index (an attribute list, an index bitmap...)
  kPagingFile,
  kMetadata,  // the file system's own files
  kMft,
  kUnowned,  // allocated, but reached by no file
  kFragmentedDirectory,
  kFragmentedFile,
};

// Draws one cell per clustersPerCell clusters (the fewest that keep the
// picture within 128 x 128 cells). False with error set when the file cannot
// be written.
bool DrawClusterPicture(const std::vector<ClusterUse>& uses, const std::string& path, std::string& error);

// How many clusters one cell of the picture stands for.
std::uint64_t ClustersPerCell(std::uint64_t clusters);

// The colours that appear in the picture of these uses, in words, for the report's text.
std::string ClusterPictureLegend(const std::vector<ClusterUse>& uses);

}  // namespace vh::tools
