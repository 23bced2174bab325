// An MFT in more than one extent: a file takes the cluster right after the
// MFT's end, so that the MFT, growing for new records, must continue
// elsewhere. The file is deleted afterwards, leaving a gap in the MFT.
#include <cstdio>

#include "cluster_placement.h"
#include "mix_context.h"

namespace vh::ntfs_image {
namespace {

constexpr int kMostRecords = 20000;

}  // namespace

void MakeFragmentedMft(MixContext& context) {
  const std::string folder = "mft-fragmented";
  ntfs_volume* volume = context.volume.get();
  ChildPtr directory = context.TopDirectory(folder);
  const std::int64_t extentsBefore = AllocatedRuns(volume->mft_na);
  const std::int64_t mftEnd = EndCluster(volume->mft_na);
  if (FindFreeClusters(volume, mftEnd, 1) != mftEnd) throw VolumeError("the cluster after the MFT is in use");
  ChildPtr blocker = CreateFile(directory.get(), "blocker.bin");
  {
    AttrPtr data = OpenStream(blocker.get());
    AppendAtCluster(data.get(), mftEnd, context.Contents("/" + folder + "/blocker.bin", volume->cluster_size));
  }
  int records = 0;
  while (AllocatedRuns(volume->mft_na) == extentsBefore) {
    if (records == kMostRecords) throw VolumeError("the MFT did not grow");
    char name[24];
    std::snprintf(name, sizeof name, "record-%05d", ++records);
    CreateFile(directory.get(), name);
  }
  Delete(context.volume, directory.get(), std::move(blocker), "blocker.bin");
  context.summary.push_back(folder + ": $MFT in " + std::to_string(AllocatedRuns(volume->mft_na)) + " extents after " +
                            std::to_string(records) + " new records in /" + folder);
}

}  // namespace vh::ntfs_image
