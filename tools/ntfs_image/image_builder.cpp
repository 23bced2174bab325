/*
 * Mounts the image and runs each chosen mix through MakeMix with one shared context, then the
 * optional tree, prefixing any VolumeError with the mix name or "tree: ". After the context's
 * scope closes, it optionally stamps version 1.2, puts a header line before the summary and
 * unmounts.
 */
#include "image_builder.h"

#include "mix_context.h"
#include "version_stamp.h"

namespace vh::ntfs_image {
namespace {

void MakeMix(Mix mix, MixContext& context) {
  switch (mix) {
    case Mix::kMftFragmented: return MakeFragmentedMft(context);
    case Mix::kFragmented: return MakeFragmentedFiles(context);
    case Mix::kAttrList: return MakeAttributeListFile(context, false);
    case Mix::kAttrListNonResident: return MakeAttributeListFile(context, true);
    case Mix::kStreams: return MakeNamedStreams(context);
    case Mix::kSparse: return MakeSparseFiles(context);
    case Mix::kCompressed: return MakeCompressedFiles(context);
    case Mix::kBigDirectory: return MakeBigDirectory(context);
    case Mix::kDeep: return MakeDeepPath(context);
  }
}

void MakeTree(MixContext& context, const ImageOptions& options) {
  TreeShape shape{options.treeFiles, options.treeBytes, options.fragmentedPercent};
  // Zero means the default: with 1 GiB free and 1000 files, (1073741824 - 1536000) / 2 = 536102912
  // bytes.
  if (shape.fileBytes == 0) shape.fileBytes = DefaultTreeBytes(context.volume.get(), shape.files);
  if (shape.fileBytes <= 0) {
    throw VolumeError("tree: the volume is too small for " + std::to_string(shape.files) + " files");
  }
  try {
    MakeFileTree(context, shape);
  } catch (const VolumeError& error) {
    throw VolumeError(std::string("tree: ") + error.what());
  }
}

// Whole mebibytes, truncated: 1.5 MiB shows as 1 MiB.
std::string MiB(std::int64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

std::vector<std::string> FillImage(const ImageOptions& options) {
  std::vector<std::string> summary;
  WritableVolume volume(options.image);
  {
    InodePtr root = volume.OpenRecord(FILE_root);
    MixContext context{volume, root.get(), options.seed, summary};
    // A std::set yields the mixes in enum order, whatever order the command line gave.
    for (Mix mix : options.mixes) {
      try {
        MakeMix(mix, context);
      } catch (const VolumeError& error) {
        throw VolumeError(std::string(MixName(mix)) + ": " + error.what());
      }
    }
    if (options.treeFiles > 0) MakeTree(context, options);
  }
  ntfs_volume* raw = volume.get();
  // Without the stamp, the version text comes from the mounted volume's own major and minor
  // numbers.
  const std::string version = options.stampVersion12 ? "1.2" : std::to_string(raw->major_ver) + "." +
                                                                   std::to_string(raw->minor_ver);
  if (options.stampVersion12) StampVersion(raw, 1, 2);
  summary.insert(summary.begin(),
                 "made " + options.image + ": " + MiB(options.size) + ", NTFS " + version + ", " +
                     std::to_string(raw->cluster_size) + "-byte clusters, " + std::to_string(raw->nr_clusters) +
                     " clusters of which " + std::to_string(raw->free_clusters) + " free, seed " +
                     std::to_string(options.seed));
  volume.Unmount();
  return summary;
}

}  // namespace vh::ntfs_image
