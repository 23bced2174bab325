/*
 * Reads an NTFS image through libntfs-3g as the reference for tests. A Volume mounts the image,
 * read-only unless asked to be writable. Its queries return geometry, the MFT bitmap, raw records,
 * runs, attribute records, file shape and a map from record to path. Inodes, search contexts and
 * open attributes are held in unique_ptrs with closers, so each is released on every exit, throws
 * included. Failures to open, mount, map or list throw runtime_error; a failed raw record read
 * returns an empty vector instead.
 */
#include "ntfs_truth.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "libntfs3g.h"

namespace ntfstruth {

namespace {

struct InodeCloser {
  void operator()(ntfs_inode* ni) const { ntfs_inode_close(ni); }
};
using Inode = std::unique_ptr<ntfs_inode, InodeCloser>;

struct SearchCloser {
  void operator()(ntfs_attr_search_ctx* ctx) const { ntfs_attr_put_search_ctx(ctx); }
};
using Search = std::unique_ptr<ntfs_attr_search_ctx, SearchCloser>;

struct AttrCloser {
  void operator()(ntfs_attr* na) const { ntfs_attr_close(na); }
};
using Attr = std::unique_ptr<ntfs_attr, AttrCloser>;

// Throws rather than returning null, so callers dereference the result without checking.
Inode OpenInode(ntfs_volume* vol, std::int64_t record) {
  Inode ni(ntfs_inode_open(vol, static_cast<MFT_REF>(record)));
  if (!ni) throw std::runtime_error("libntfs-3g cannot open record " + std::to_string(record));
  return ni;
}

std::u16string AttributeName(const ATTR_RECORD* a) {
  // name_offset counts from the start of the attribute record, and name_length counts two-byte
  // units, so the copy takes twice that many bytes.
  const auto* name = reinterpret_cast<const char*>(a) + le16_to_cpu(a->name_offset);
  std::u16string text(a->name_length, u'\0');
  std::memcpy(text.data(), name, a->name_length * 2u);
  return text;
}

// The runs a runlist describes from a VCN on (the decoding of a later
// extent starts with an unmapped part).
std::vector<Run> RunsOf(const runlist_element* rl, std::int64_t fromVcn) {
  std::vector<Run> runs;
  // The runlist ends at an element of length 0.
  for (; rl != nullptr && rl->length != 0; ++rl) {
    // Elements before fromVcn are dropped, as are LCNs below LCN_HOLE; holes themselves are kept.
    // Decoding an extent whose lowest VCN is 100 starts with an unmapped element at VCN 0, length
    // 100, which is dropped here.
    if (rl->vcn < fromVcn || rl->lcn < LCN_HOLE) continue;
    runs.push_back({rl->lcn, rl->length});
  }
  return runs;
}

int CollectEntry(void* dirent, const ntfschar* name, const int name_len, const int name_type, const s64,
                 const MFT_REF mref, const unsigned) {
  auto* entries = static_cast<std::vector<std::pair<std::u16string, std::int64_t>>*>(dirent);
  // Pure DOS names are skipped, so a file with both a long and a DOS name appears once.
  if (name_type == FILE_NAME_DOS) return 0;
  std::u16string text(static_cast<size_t>(name_len), u'\0');
  std::memcpy(text.data(), name, static_cast<size_t>(name_len) * 2);
  if (text == u"." || text == u"..") return 0;
  // MREF strips the sequence number from the reference. Returning 0 lets the listing go on.
  entries->push_back({text, static_cast<std::int64_t>(MREF(mref))});
  return 0;
}

}  // namespace

struct Volume::Impl {
  ntfs_volume* vol = nullptr;
};

Volume::Volume(const std::string& image, bool writable) : impl_(std::make_unique<Impl>()) {
  ntfs_log_set_levels(0);
  // Silences libntfs-3g's informational, quiet and verbose messages.
  ntfs_log_clear_levels(NTFS_LOG_LEVEL_INFO | NTFS_LOG_LEVEL_QUIET | NTFS_LOG_LEVEL_VERBOSE);
  impl_->vol = ntfs_mount(image.c_str(), writable ? NTFS_MNT_NONE : NTFS_MNT_RDONLY);
  // Throwing here means every constructed Volume holds a mounted volume for the destructor to
  // unmount.
  if (impl_->vol == nullptr) throw std::runtime_error("libntfs-3g cannot mount " + image);
}

Volume::~Volume() { ntfs_umount(impl_->vol, FALSE); }

Geometry Volume::geometry() const {
  ntfs_volume* vol = impl_->vol;
  Geometry g;
  g.bytesPerSector = vol->sector_size;
  g.bytesPerCluster = vol->cluster_size;
  g.bytesPerRecord = vol->mft_record_size;
  g.totalClusters = vol->nr_clusters;
  g.freeClusters = ntfs_attr_get_free_bits(vol->lcnbmp_na);
  g.mftLcn = vol->mft_lcn;
  g.mftMirrorLcn = vol->mftmirr_lcn;
  // Counts records in the initialized part of the MFT only: 256 KiB initialized with 1024-byte
  // records gives 256.
  g.mftRecords = vol->mft_na->initialized_size / vol->mft_record_size;
  return g;
}

std::vector<std::uint8_t> Volume::mftBitmap() const {
  ntfs_attr* na = impl_->vol->mftbmp_na;
  std::vector<std::uint8_t> bytes(static_cast<size_t>(na->data_size));
  if (ntfs_attr_pread(na, 0, na->data_size, bytes.data()) != na->data_size) {
    throw std::runtime_error("libntfs-3g cannot read the MFT bitmap");
  }
  return bytes;
}

bool Volume::inUse(std::int64_t record) const {
  // Reads the whole bitmap on each call. Record 10 is bit 2 of byte 1; at() throws for a record
  // past the bitmap's end.
  std::vector<std::uint8_t> bitmap = mftBitmap();
  return (bitmap.at(static_cast<size_t>(record / 8)) >> (record % 8) & 1) != 0;
}

std::vector<std::uint8_t> Volume::record(std::int64_t record) const {
  std::vector<std::uint8_t> bytes(impl_->vol->mft_record_size);
  // libntfs-3g returns nonzero on failure, which yields an empty vector rather than an exception.
  if (ntfs_mft_record_read(impl_->vol, static_cast<MFT_REF>(record), reinterpret_cast<MFT_RECORD*>(bytes.data()))) {
    return {};
  }
  return bytes;
}

std::vector<Run> Volume::mftRuns() const {
  ntfs_attr* na = impl_->vol->mft_na;
  // Maps every extent first, so the runs cover the whole MFT and not only the base record's part.
  if (ntfs_attr_map_whole_runlist(na)) throw std::runtime_error("libntfs-3g cannot map the MFT");
  return RunsOf(na->rl, 0);
}

std::vector<AttributeRecord> Volume::attributeRecords(std::int64_t base) const {
  Inode ni = OpenInode(impl_->vol, base);
  Search ctx(ntfs_attr_get_search_ctx(ni.get(), nullptr));
  std::vector<AttributeRecord> records;
  // AT_UNUSED matches every attribute type, so the loop visits each attribute record until lookup
  // fails.
  while (!ntfs_attr_lookup(AT_UNUSED, nullptr, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx.get())) {
    const ATTR_RECORD* a = ctx->attr;
    // The owning record is taken from the search context, so it can differ from base.
    AttributeRecord r{static_cast<std::int64_t>(ctx->ntfs_ino->mft_no), le32_to_cpu(a->type),
                      le16_to_cpu(a->instance), AttributeName(a), a->non_resident != 0, {}};
    if (r.nonResident) {
      // Decodes only this attribute record's mapping pairs. Its runs therefore start at its lowest
      // VCN, and the runlist is released with std::free.
      runlist_element* rl = ntfs_mapping_pairs_decompress(impl_->vol, a, nullptr);
      if (rl == nullptr) throw std::runtime_error("libntfs-3g cannot decode the runs of record " + std::to_string(base));
      r.runs = RunsOf(rl, sle64_to_cpu(a->lowest_vcn));
      std::free(rl);
    }
    records.push_back(std::move(r));
  }
  return records;
}

std::vector<Run> Volume::firstAttributeRuns(std::int64_t base, std::uint32_t type) const {
  for (const AttributeRecord& r : attributeRecords(base)) {
    if (r.type != type) continue;
    Inode ni = OpenInode(impl_->vol, base);
    std::u16string name = r.name;
    // The attribute is opened by its name, and its full runlist is mapped below, so the runs span
    // every extent. A resident attribute gives an empty list.
    Attr na(ntfs_attr_open(ni.get(), static_cast<ATTR_TYPES>(type), reinterpret_cast<ntfschar*>(name.data()),
                           static_cast<u32>(name.size())));
    if (!na) throw std::runtime_error("libntfs-3g cannot open an attribute of record " + std::to_string(base));
    if (!NAttrNonResident(na.get())) return {};
    if (ntfs_attr_map_whole_runlist(na.get())) throw std::runtime_error("libntfs-3g cannot map a runlist");
    return RunsOf(na->rl, 0);
  }
  return {};
}

FileShape Volume::shape(std::int64_t base) const {
  FileShape s;
  for (const AttributeRecord& r : attributeRecords(base)) {
    // An index root marks a directory. The attribute-list fields come from the last such attribute
    // found.
    if (r.type == AT_INDEX_ROOT) s.directory = true;
    if (r.type == AT_ATTRIBUTE_LIST) {
      s.attributeList = true;
      s.attributeListNonResident = r.nonResident;
    }
  }
  return s;
}

std::map<std::int64_t, std::u16string> Volume::paths() const {
  std::map<std::int64_t, std::u16string> paths;
  // A stack of directories to list, starting at the root with an empty prefix, so paths read like
  // "\dir\file".
  std::vector<std::pair<std::int64_t, std::u16string>> pending{{FILE_root, u""}};
  while (!pending.empty()) {
    auto [directory, prefix] = pending.back();
    pending.pop_back();
    Inode ni = OpenInode(impl_->vol, directory);
    std::vector<std::pair<std::u16string, std::int64_t>> entries;
    s64 pos = 0;
    if (ntfs_readdir(ni.get(), &pos, &entries, CollectEntry)) throw std::runtime_error("libntfs-3g cannot list a directory");
    for (const auto& [name, record] : entries) {
      // Each record keeps the first path reached, so a hard-linked file is listed once, and the
      // root never gets a path.
      if (paths.count(record) != 0 || record == FILE_root) continue;
      std::u16string path = prefix + u"\\" + name;
      paths[record] = path;
      Inode child = OpenInode(impl_->vol, record);
      // Only records flagged as directories are pushed to be listed in turn.
      if (child->mrec->flags & MFT_RECORD_IS_DIRECTORY) pending.push_back({record, path});
    }
  }
  return paths;
}

std::uint32_t Volume::fileAttributes(std::int64_t base) const {
  // The inode's flags, converted from little-endian.
  return le32_to_cpu(OpenInode(impl_->vol, base)->flags);
}

}  // namespace ntfstruth
