// Files with named streams, sparse files and compressed files.
#include "mix_context.h"

namespace vh::ntfs_image {
namespace {

constexpr int kStreamFiles = 6;
// Each file takes a prefix of this list, from the first name alone up to all four.
constexpr const char* kStreamNames[] = {"alpha", "beta", "gamma", "Zone.Identifier"};
// Upper bound in bytes for every stream size drawn below.
constexpr std::int64_t kLargestStream = 6000;

// Writes the stream, made if need be, with the contents of its path and name.
void FillStream(const MixContext& context, ntfs_inode* file, const std::string& path, const std::string& stream,
                std::size_t size) {
  AttrPtr data = OpenStream(file, stream);
  // The unnamed stream's contents are keyed by the path alone and a named stream's by path:stream,
  // so the streams of one file get different bytes.
  WriteAt(data.get(), 0, context.Contents(stream.empty() ? path : path + ":" + stream, size));
}

// A stretch of written data inside an otherwise unwritten file.
struct Island {
  std::int64_t cluster;  // where the data starts
  std::int64_t bytes;
};

void MakeSparseFile(const MixContext& context, ntfs_inode* directory, const std::string& folder,
                    const std::string& name, std::int64_t clusters, const std::vector<Island>& islands) {
  const std::string path = "/" + folder + "/" + name;
  ChildPtr file = CreateFile(directory, name);
  AttrPtr data = OpenStream(file.get());
  const std::int64_t clusterSize = context.volume.ClusterSize();
  // The size is set first and data is written only at the islands, so the rest stays as holes; the
  // check at the end confirms that the stream became sparse.
  Truncate(data.get(), clusters * clusterSize);
  for (const Island& island : islands) {
    // Contents are keyed by each island's starting cluster, so the islands of one file differ.
    const std::string label = path + "@" + std::to_string(island.cluster);
    WriteAt(data.get(), island.cluster * clusterSize,
            context.Contents(label, static_cast<std::size_t>(island.bytes)));
  }
  if (!NAttrSparse(data.get())) throw VolumeError(path + " did not become sparse");
}

}  // namespace

void MakeNamedStreams(MixContext& context) {
  const std::string folder = "streams";
  ChildPtr directory = context.TopDirectory(folder);
  SeededRandom random(context.seed, folder);
  int streams = 0;
  for (int i = 1; i <= kStreamFiles; ++i) {
    const std::string name = "file-" + std::to_string(i) + ".txt";
    const std::string path = "/" + folder + "/" + name;
    ChildPtr file = CreateFile(directory.get(), name);
    // The last file keeps its unnamed stream empty: all its data is in named ones.
    const std::int64_t unnamed = i == kStreamFiles ? 0 : random.Between(0, kLargestStream);
    FillStream(context, file.get(), path, "", static_cast<std::size_t>(unnamed));
    // From 1 to 4 named streams, always taken in order from the start of kStreamNames.
    const std::int64_t count = random.Between(1, std::ssize(kStreamNames));
    for (std::int64_t s = 0; s < count; ++s) {
      FillStream(context, file.get(), path, kStreamNames[s],
                 static_cast<std::size_t>(random.Between(1, kLargestStream)));
      ++streams;
    }
  }
  // The directory itself gets a 300-byte named stream.
  FillStream(context, directory.get(), "/" + folder, "folder-note", 300);
  context.summary.push_back("streams: " + std::to_string(kStreamFiles) + " files in /" + folder + " with " +
                            std::to_string(streams) + " named streams, and one on the folder");
}

void MakeSparseFiles(MixContext& context) {
  const std::string folder = "sparse";
  ChildPtr directory = context.TopDirectory(folder);
  const std::int64_t clusterSize = context.volume.ClusterSize();
  // Data sits at clusters 3–4, at cluster 20 plus 100 bytes of cluster 21, and at clusters 50–53
  // of a 64-cluster file.
  MakeSparseFile(context, directory.get(), folder, "islands.bin", 64,
                 {{3, 2 * clusterSize}, {20, clusterSize + 100}, {50, 4 * clusterSize}});
  // Only the first 5 clusters hold data; clusters 5 to 39 stay a hole up to the end.
  MakeSparseFile(context, directory.get(), folder, "tail-hole.bin", 40, {{0, 5 * clusterSize}});
  // No islands: 32 clusters that are all hole.
  MakeSparseFile(context, directory.get(), folder, "all-hole.bin", 32, {});
  context.summary.push_back("sparse: 3 sparse files in /" + folder + " (data islands, a hole at the end, all hole)");
}

void MakeCompressedFiles(MixContext& context) {
  const std::string folder = "compressed";
  ntfs_volume* volume = context.volume.get();
  // Compression is switched on for the mounted volume before anything is created; the check on
  // each stream below confirms that it took effect.
  NVolSetCompression(volume);
  ChildPtr directory = context.TopDirectory(folder);
  const le32 compressed = FILE_ATTR_COMPRESSED;
  // The files created below in this directory are expected to come out compressed, and
  // NAttrCompressed checks each one's stream.
  if (ntfs_set_ntfs_attrib(directory.get(), reinterpret_cast<const char*>(&compressed), sizeof compressed, 0) != 0) {
    throw VolumeError("cannot mark /" + folder + " compressed");
  }
  // Compression works in units of 16 clusters.
  const std::size_t unit = 16 * std::size_t{volume->cluster_size};
  struct Spec {
    const char* name;
    std::size_t size;
    bool mixed;  // mixed compressibility, else random bytes that do not compress
  };
  // With 4096-byte clusters the unit is 65536 bytes: mixed.bin is 656594 bytes across eleven
  // units, small.bin is 21845 bytes and fits in one unit, and random.bin is exactly three units.
  const Spec specs[] = {{"mixed.bin", 10 * unit + 1234, true}, {"small.bin", unit / 3, true},
                        {"random.bin", 3 * unit, false}};
  for (const Spec& spec : specs) {
    const std::string path = "/" + folder + "/" + spec.name;
    ChildPtr file = CreateFile(directory.get(), spec.name);
    AttrPtr data = OpenStream(file.get());
    if (!NAttrCompressed(data.get())) throw VolumeError(path + " is not compressed");
    // Keyed by the path, so the same seed always writes the same bytes.
    SeededRandom random(context.seed, path);
    WriteAt(data.get(), 0, spec.mixed ? MixedCompressibility(random, spec.size) : random.Bytes(spec.size));
    // Called explicitly so that a failure to finish the compressed data throws here, before
    // AttrPtr closes the stream.
    if (ntfs_attr_pclose(data.get()) != 0) throw VolumeError("cannot finish the compressed " + path);
  }
  context.summary.push_back("compressed: 3 compressed files in /" + folder);
}

}  // namespace vh::ntfs_image
