#include "fs/ntfs/ntfs_soundness.h"

#include <cerrno>
#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "libntfs3g.h"

namespace vh {
namespace {

constexpr int kUnsound = EIO;

// An inode opened for a check, closed again unchanged.
class CheckedInode {
 public:
  CheckedInode() = default;
  ~CheckedInode() {
    if (inode_ != nullptr) ntfs_inode_close(inode_);
  }
  CheckedInode(const CheckedInode&) = delete;
  CheckedInode& operator=(const CheckedInode&) = delete;

  int Open(const NtfsVolume& volume, std::uint64_t reference) { return volume.OpenInode(reference, inode_); }
  ntfs_inode* get() const { return inode_; }

 private:
  ntfs_inode* inode_ = nullptr;
};

struct AttrCloser {
  void operator()(ntfs_attr* a) const { ntfs_attr_close(a); }
};
using CheckedAttr = std::unique_ptr<ntfs_attr, AttrCloser>;

struct SearchCloser {
  void operator()(ntfs_attr_search_ctx* c) const { ntfs_attr_put_search_ctx(c); }
};
using CheckedSearch = std::unique_ptr<ntfs_attr_search_ctx, SearchCloser>;

std::uint64_t ReferenceOf(const ntfs_inode* inode) {
  return MK_MREF(inode->mft_no, le16_to_cpu(inode->mrec->sequence_number));
}

bool SizesInOrder(const ntfs_attr* a) {
  return 0 <= a->initialized_size && a->initialized_size <= a->data_size && a->data_size <= a->allocated_size;
}

// A non-resident attribute's whole runlist: mapped, inside the volume and as
// long as its allocated size, with holes only where they are allowed.
int CheckRuns(ntfs_attr* a, bool holesAllowed) {
  if (!NAttrNonResident(a)) return 0;
  if (ntfs_attr_map_whole_runlist(a) != 0 || a->rl == nullptr) return kUnsound;
  const ntfs_volume* vol = a->ni->vol;
  s64 clusters = 0;
  for (const runlist_element* run = a->rl; run->length != 0; ++run) {
    if (run->vcn != clusters || run->length < 0) return kUnsound;
    if (run->lcn == LCN_HOLE) {
      if (!holesAllowed) return kUnsound;
    } else if (run->lcn < 0 || run->lcn > vol->nr_clusters - run->length) {
      return kUnsound;
    }
    clusters += run->length;
  }
  return clusters << vol->cluster_size_bits == a->allocated_size ? 0 : kUnsound;
}

int CheckAttribute(ntfs_attr* a, bool holesAllowed) {
  if (!SizesInOrder(a)) return kUnsound;
  return CheckRuns(a, holesAllowed);
}

// The bit of `number` in a bitmap attribute, which must cover it.
int ReadBit(ntfs_attr* bitmap, s64 number, bool& set) {
  if (number / 8 >= bitmap->initialized_size) return kUnsound;
  u8 byte = 0;
  if (ntfs_attr_pread(bitmap, number / 8, 1, &byte) != 1) return kUnsound;
  set = (byte >> (number % 8) & 1) != 0;
  return 0;
}

// $Bitmap: sizes that cover every cluster, clusters without holes.
int CheckClusterBitmap(ntfs_volume* vol) {
  ntfs_attr* bitmap = vol->lcnbmp_na;
  if (bitmap == nullptr || CheckAttribute(bitmap, false) != 0) return kUnsound;
  return bitmap->initialized_size * 8 >= vol->nr_clusters ? 0 : kUnsound;
}

// The MFT's data and bitmap, and the records that will be written: inside
// the initialized data and marked in use.
int CheckMft(ntfs_volume* vol, const std::set<u64>& records) {
  ntfs_attr* data = vol->mft_na;
  ntfs_attr* bitmap = vol->mftbmp_na;
  if (data == nullptr || bitmap == nullptr) return kUnsound;
  if (CheckAttribute(data, false) != 0 || CheckAttribute(bitmap, false) != 0) return kUnsound;
  for (u64 record : records) {
    const auto end = static_cast<s64>(record + 1) << vol->mft_record_size_bits;
    bool inUse = false;
    if (end > data->initialized_size || ReadBit(bitmap, static_cast<s64>(record), inUse) != 0 || !inUse) {
      return kUnsound;
    }
  }
  return 0;
}

// The clusters of a non-resident attribute are all marked in use, as they
// must be before they are freed.
int CheckClustersInUse(ntfs_volume* vol, const ntfs_attr* a) {
  if (!NAttrNonResident(a)) return 0;
  if (CheckClusterBitmap(vol) != 0) return kUnsound;
  for (const runlist_element* run = a->rl; run->length != 0; ++run) {
    for (s64 lcn = run->lcn; run->lcn >= 0 && lcn < run->lcn + run->length; ++lcn) {
      bool inUse = false;
      if (ReadBit(vol->lcnbmp_na, lcn, inUse) != 0 || !inUse) return kUnsound;
    }
  }
  return 0;
}

// Every attribute of the file, in its base record and its extents: readable,
// sizes in order, runs mapped. `records` receives the records walked.
int CheckRecord(ntfs_inode* file, bool freesClusters, std::set<u64>& records) {
  const MFT_RECORD* base = file->mrec;
  if (!(base->flags & MFT_RECORD_IN_USE) || base->base_mft_record != 0) return kUnsound;
  records.insert(file->mft_no);
  CheckedSearch search(ntfs_attr_get_search_ctx(file, nullptr));
  if (!search) return kUnsound;
  errno = 0;
  while (ntfs_attrs_walk(search.get()) == 0) {
    const ATTR_RECORD* a = search->attr;
    records.insert(search->ntfs_ino->mft_no);
    if (a->type == AT_FILE_NAME) {
      if (a->non_resident) return kUnsound;
      const std::size_t value = le32_to_cpu(a->value_length);
      if (le16_to_cpu(a->value_offset) + value > le32_to_cpu(a->length)) return kUnsound;
      const auto* name = reinterpret_cast<const FILE_NAME_ATTR*>(reinterpret_cast<const u8*>(a) +
                                                                 le16_to_cpu(a->value_offset));
      if (value < offsetof(FILE_NAME_ATTR, file_name) ||
          value < offsetof(FILE_NAME_ATTR, file_name) + name->file_name_length * sizeof(ntfschar)) {
        return kUnsound;
      }
    }
    if (!a->non_resident || sle64_to_cpu(a->lowest_vcn) != 0) continue;
    const auto* name = reinterpret_cast<const ntfschar*>(reinterpret_cast<const u8*>(a) + le16_to_cpu(a->name_offset));
    CheckedAttr attribute(ntfs_attr_open(file, a->type, const_cast<ntfschar*>(name), a->name_length));
    if (!attribute) return kUnsound;
    const bool holesAllowed = NAttrSparse(attribute.get()) || NAttrCompressed(attribute.get());
    if (CheckAttribute(attribute.get(), holesAllowed) != 0) return kUnsound;
    if (freesClusters && CheckClustersInUse(file->vol, attribute.get()) != 0) return kUnsound;
  }
  return errno == ENOENT ? 0 : kUnsound;
}

int CountEntries(void*, const ntfschar*, const int, const int, const s64, const MFT_REF, const unsigned) { return 0; }

// The directory's index: its attributes sound and every block readable.
int CheckIndex(ntfs_inode* directory) {
  if (!(directory->mrec->flags & MFT_RECORD_IS_DIRECTORY)) return kUnsound;
  for (ATTR_TYPES type : {AT_INDEX_ALLOCATION, AT_BITMAP}) {
    CheckedAttr attribute(ntfs_attr_open(directory, type, NTFS_INDEX_I30, 4));
    if (!attribute) {
      if (errno == ENOENT) continue;
      return kUnsound;
    }
    if (CheckAttribute(attribute.get(), false) != 0) return kUnsound;
  }
  s64 position = 0;
  return ntfs_readdir(directory, &position, nullptr, CountEntries) == 0 ? 0 : kUnsound;
}

// The directory's index holds this name of the file, naming the file.
int CheckNameIndexed(ntfs_inode* directory, std::uint64_t file, const FILE_NAME_ATTR* name, std::size_t length) {
  ntfs_index_context* index = ntfs_index_ctx_get(directory, NTFS_INDEX_I30, 4);
  if (index == nullptr) return kUnsound;
  int result = kUnsound;
  if (ntfs_index_lookup(name, static_cast<int>(length), index) == 0 && index->entry != nullptr &&
      le64_to_cpu(index->entry->indexed_file) == file) {
    result = 0;
  }
  ntfs_index_ctx_put(index);
  return result;
}

// Every name of the file lies in a directory that is in use, whose index is
// sound and holds the name: the library rewrites these index entries when it
// writes the file's record. `open` is an inode already open that may be one
// of those directories.
int CheckNamesReachable(const NtfsVolume& volume, ntfs_inode* file, ntfs_inode* open) {
  std::vector<std::vector<u8>> names;
  {
    CheckedSearch search(ntfs_attr_get_search_ctx(file, nullptr));
    if (!search) return kUnsound;
    while (ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, search.get()) == 0) {
      const ATTR_RECORD* a = search->attr;
      const u8* value = reinterpret_cast<const u8*>(a) + le16_to_cpu(a->value_offset);
      names.emplace_back(value, value + le32_to_cpu(a->value_length));
    }
    if (errno != ENOENT || names.empty()) return kUnsound;
  }
  const std::uint64_t reference = ReferenceOf(file);
  for (const std::vector<u8>& bytes : names) {
    const auto* name = reinterpret_cast<const FILE_NAME_ATTR*>(bytes.data());
    const std::uint64_t parent = le64_to_cpu(name->parent_directory);
    ntfs_inode* directory = nullptr;
    CheckedInode opened;
    for (ntfs_inode* known : {file, open}) {
      if (known != nullptr && ReferenceOf(known) == parent) directory = known;
    }
    if (directory == nullptr) {
      if (opened.Open(volume, parent) != 0) return kUnsound;
      directory = opened.get();
    }
    if (CheckIndex(directory) != 0 || CheckNameIndexed(directory, reference, name, bytes.size()) != 0) return kUnsound;
  }
  return 0;
}

}  // namespace

int CheckDeletionSound(const NtfsVolume& volume, const NtfsEntry& entry) {
  CheckedInode directory;
  CheckedInode file;
  if (int error = directory.Open(volume, entry.parent)) return error;
  if (int error = file.Open(volume, entry.reference)) return error;
  std::set<u64> records;
  const bool lastName = le16_to_cpu(file.get()->mrec->link_count) <= 1;
  if (CheckRecord(file.get(), lastName, records) != 0 || CheckRecord(directory.get(), false, records) != 0) {
    return kUnsound;
  }
  if (CheckMft(volume.raw(), records) != 0) return kUnsound;
  if (CheckNamesReachable(volume, file.get(), directory.get()) != 0) return kUnsound;
  return CheckNamesReachable(volume, directory.get(), nullptr);
}

int CheckCreationSound(const NtfsVolume& volume, std::uint64_t reference) {
  CheckedInode directory;
  if (int error = directory.Open(volume, reference)) return error;
  std::set<u64> records;
  if (CheckRecord(directory.get(), false, records) != 0 || CheckMft(volume.raw(), records) != 0) return kUnsound;
  if (CheckClusterBitmap(volume.raw()) != 0 || CheckIndex(directory.get()) != 0) return kUnsound;
  return CheckNamesReachable(volume, directory.get(), nullptr);
}

int CheckFileChangeSound(const NtfsVolume& volume, std::uint64_t reference) {
  CheckedInode file;
  if (int error = file.Open(volume, reference)) return error;
  std::set<u64> records;
  if (CheckRecord(file.get(), false, records) != 0 || CheckMft(volume.raw(), records) != 0) return kUnsound;
  if (CheckClusterBitmap(volume.raw()) != 0) return kUnsound;
  return CheckNamesReachable(volume, file.get(), nullptr);
}

}  // namespace vh
