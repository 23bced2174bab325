// Files whose pieces interleave: the fragmented mix and the files with so
// many fragments that their mapping pairs need an attribute list.
#include <algorithm>
#include <memory>

#include "cluster_placement.h"
#include "files_in_turns.h"
#include "mix_context.h"

namespace vh::ntfs_image {
namespace {

constexpr int kFragmentedFiles = 5;
constexpr int kFragmentedRounds = 24;
constexpr int kMostAttributeListRounds = 100000;
// The records that hold pieces of an attribute-list file's data.
constexpr int kDataRecords = 3;

bool HasNonResidentAttributeList(ntfs_inode* file) {
  AttrPtr list(ntfs_attr_open(file, AT_ATTRIBUTE_LIST, AT_UNNAMED, 0));
  return list && NAttrNonResident(list.get());
}

// How many MFT records hold pieces of the file's unnamed data stream.
int DataRecords(ntfs_inode* file) {
  ntfs_attr_search_ctx* search = ntfs_attr_get_search_ctx(file, nullptr);
  if (search == nullptr) throw VolumeError("cannot search attributes");
  int records = 0;
  while (ntfs_attr_lookup(AT_DATA, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, search) == 0) ++records;
  ntfs_attr_put_search_ctx(search);
  return records;
}

// Gives the file an attribute list while its base record has room, and moves
// its (empty, non-resident) unnamed data stream to an extent record. The
// mapping pairs then grow outside the base record, which keeps room for the
// list to stay resident as it gains an entry per extent record.
void MoveDataOutOfBaseRecord(ntfs_inode* file, ntfs_attr* data) {
  if (ntfs_inode_add_attrlist(file) != 0) throw VolumeError("cannot add an attribute list");
  if (ntfs_attr_force_non_resident(data) != 0) throw VolumeError("cannot make the data stream non-resident");
  ntfs_attr_search_ctx* search = ntfs_attr_get_search_ctx(file, nullptr);
  if (search == nullptr) throw VolumeError("cannot search attributes");
  const bool moved = ntfs_attr_lookup(AT_DATA, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, search) == 0 &&
                     ntfs_attr_record_move_away(search, 0) == 0;
  ntfs_attr_put_search_ctx(search);
  if (!moved) throw VolumeError("cannot move the data stream to an extent record");
}

}  // namespace

void MakeFragmentedFiles(MixContext& context) {
  const std::string folder = "fragmented";
  ChildPtr directory = context.TopDirectory(folder);
  const std::size_t clusterSize = context.volume.ClusterSize();
  SeededRandom random(context.seed, folder);
  std::vector<PendingFile> files;
  for (int i = 1; i <= kFragmentedFiles; ++i) {
    PendingFile file;
    const std::string name = "file-" + std::to_string(i) + ".bin";
    file.inode = CreateFile(directory.get(), name);
    file.data = OpenStream(file.inode.get());
    std::size_t size = 0;
    for (int round = 0; round < kFragmentedRounds; ++round) size += static_cast<std::size_t>(random.Between(1, 4));
    size = size * clusterSize + static_cast<std::size_t>(random.Between(1, static_cast<std::int64_t>(clusterSize) - 1));
    file.contents = context.Contents("/" + folder + "/" + name, size);
    files.push_back(std::move(file));
  }
  SeededRandom pieces(context.seed, folder + " pieces");
  Interleaver interleaver(context.volume.get());
  const FragmentRange fragments = WriteInTurns(files, interleaver, pieces, clusterSize);
  context.summary.push_back("fragmented: " + std::to_string(kFragmentedFiles) + " files in /" + folder + ", " +
                            std::to_string(fragments.least) + " to " + std::to_string(fragments.most) +
                            " fragments each");
}

void MakeAttributeListFile(MixContext& context, bool nonResidentList) {
  const std::string folder = nonResidentList ? "attrlist-nonresident" : "attrlist";
  ChildPtr directory = context.TopDirectory(folder);
  const std::string path = "/" + folder + "/many-fragments.bin";
  ChildPtr target = CreateFile(directory.get(), "many-fragments.bin");
  ChildPtr spacer = CreateFile(directory.get(), "spacer.bin");
  AttrPtr targetData = OpenStream(target.get());
  AttrPtr spacerData = OpenStream(spacer.get());
  const std::size_t clusterSize = context.volume.ClusterSize();
  SeededRandom random(context.seed, path);
  SeededRandom filler(context.seed, folder + " spacer");
  Interleaver interleaver(context.volume.get());
  // Left alone, libntfs-3g adds the list when the mapping pairs overflow the
  // base record, which is full of them then, so the list goes outside it.
  if (!nonResidentList) MoveDataOutOfBaseRecord(target.get(), targetData.get());
  for (int rounds = 0; !NInoAttrList(target.get()) || DataRecords(target.get()) < kDataRecords; ++rounds) {
    if (rounds == kMostAttributeListRounds) {
      throw VolumeError("the mapping pairs still fit after " + std::to_string(rounds) + " fragments");
    }
    interleaver.Append(targetData.get(), random.Bytes(clusterSize));
    interleaver.Append(spacerData.get(), filler.Bytes(clusterSize));
  }
  const std::int64_t fragments = AllocatedRuns(targetData.get());
  const int records = DataRecords(target.get());
  if (HasNonResidentAttributeList(target.get()) != nonResidentList) {
    throw VolumeError(std::string("the attribute list of ") + path + " did not stay " +
                      (nonResidentList ? "non-resident" : "resident"));
  }
  targetData.reset();
  spacerData.reset();
  Delete(context.volume, directory.get(), std::move(spacer), "spacer.bin");
  context.summary.push_back(folder + ": " + path + ", " + std::to_string(fragments) + " fragments in " +
                            std::to_string(records) + " records, attribute list " +
                            (nonResidentList ? "non-resident" : "resident"));
}

}  // namespace vh::ntfs_image
