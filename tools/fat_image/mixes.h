// The mixes of content fat-image fills a volume with. Each writes through the
// VolumeWriter and adds one line to the summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "volume_writer.h"

namespace vh::fat_image {

struct MixContext {
  VolumeWriter& writer;
  int fatBits;
  std::uint64_t volumeBytes;
  std::vector<std::string>& summary;
};

// Writes the files so that their clusters alternate: filler files are laid
// down in turns, one per piece of each file, and each file is written into
// the holes its own fillers leave. Files of fewer clusters than pieces get
// fewer pieces.
void WriteInterleaved(VolumeWriter& writer, const std::vector<NewFile>& files, int pieces);

void MakeInterleavedFiles(MixContext& context);
void MakeFragmentedDirectories(MixContext& context);
void MakeLongNames(MixContext& context);
void MakeDeepTree(MixContext& context);
void MakeBigDirectory(MixContext& context);
void MakeAttributeFiles(MixContext& context);
// Returns the paging file's size in MiB.
std::uint64_t MakePagingFile(MixContext& context);

}  // namespace vh::fat_image
