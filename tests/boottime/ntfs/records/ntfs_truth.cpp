/*
 * Answers questions about an NTFS image through libntfs-3g, for comparison with the program's
 * record layer. Each query opens inodes through OpenInode and walks attributes with a search
 * context that Search's deleter gives back. attributeRecords does the reading, and
 * firstAttributeRuns and shape filter its output, while paths walks the directory tree from the
 * root with ntfs_readdir and CollectEntry. A failed open, run decoding or listing throws
 * std::runtime_error instead of giving a partial answer.
 */
#include "ntfs_truth.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "libntfs3g.h"
#include "ntfs_handles.h"

namespace vhtest::ntfstruth {

namespace {

using vh::libntfs3g::InodePtr;

struct SearchCloser {
  void operator()(ntfs_attr_search_ctx* ctx) const { ntfs_attr_put_search_ctx(ctx); }
};
using Search = std::unique_ptr<ntfs_attr_search_ctx, SearchCloser>;

InodePtr OpenInode(ntfs_volume* vol, std::int64_t record) {
  InodePtr ni(ntfs_inode_open(vol, static_cast<MFT_REF>(record)));
  if (!ni) throw std::runtime_error("libntfs-3g cannot open record " + std::to_string(record));
  return ni;
}

std::u16string AttributeName(const ATTR_RECORD* a) {
  const auto* name = reinterpret_cast<const char*>(a) + le16_to_cpu(a->name_offset);
  std::u16string text(a->name_length, u'\0');
  // name_length counts 16-bit characters, hence two bytes each.
  std::memcpy(text.data(), name, a->name_length * 2u);
  return text;
}

// The runs a runlist describes from a VCN on (the decoding of a later
// extent starts with an unmapped part).
std::vector<vhtest::NtfsRun> RunsOf(const runlist_element* rl, std::int64_t fromVcn) {
  std::vector<vhtest::NtfsRun> runs;
  for (; rl != nullptr && rl->length != 0; ++rl) {
    // Entries before the extent's lowest VCN lie in other records. Those below LCN_HOLE are
    // libntfs-3g's not-mapped and not-found markers; holes themselves are kept.
    if (rl->vcn < fromVcn || rl->lcn < LCN_HOLE) continue;
    runs.push_back({rl->lcn, rl->length});
  }
  return runs;
}

// ntfs_readdir callback: dirent carries the entry vector and returning 0 goes on listing. DOS-only
// names are skipped so each file is listed by its long name, and MREF drops the sequence number
// from the reference.
int CollectEntry(void* dirent, const ntfschar* name, const int name_len, const int name_type, const s64,
                 const MFT_REF mref, const unsigned) {
  auto* entries = static_cast<std::vector<std::pair<std::u16string, std::int64_t>>*>(dirent);
  if (name_type == FILE_NAME_DOS) return 0;
  std::u16string text(static_cast<size_t>(name_len), u'\0');
  std::memcpy(text.data(), name, static_cast<size_t>(name_len) * 2);
  if (text == u"." || text == u"..") return 0;
  entries->push_back({text, static_cast<std::int64_t>(MREF(mref))});
  return 0;
}

}  // namespace

std::vector<AttributeRecord> Volume::attributeRecords(std::int64_t base) const {
  InodePtr ni = OpenInode(get(), base);
  Search ctx(ntfs_attr_get_search_ctx(ni.get(), nullptr));
  std::vector<AttributeRecord> records;
  // AT_UNUSED with no name asks the lookup for every attribute in turn, following an attribute
  // list into extension records, so mft_no can name an extension record rather than base.
  while (!ntfs_attr_lookup(AT_UNUSED, nullptr, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx.get())) {
    const ATTR_RECORD* a = ctx->attr;
    AttributeRecord r{static_cast<std::int64_t>(ctx->ntfs_ino->mft_no), le32_to_cpu(a->type),
                      le16_to_cpu(a->instance), AttributeName(a), a->non_resident != 0, {}};
    if (r.nonResident) {
      // The decoded runlist is allocated by libntfs-3g and freed here once copied.
      runlist_element* rl = ntfs_mapping_pairs_decompress(get(), a, nullptr);
      if (rl == nullptr)
        throw std::runtime_error("libntfs-3g cannot decode the runs of record " + std::to_string(base));
      r.runs = RunsOf(rl, sle64_to_cpu(a->lowest_vcn));
      std::free(rl);
    }
    records.push_back(std::move(r));
  }
  return records;
}

std::vector<vhtest::NtfsRun> Volume::firstAttributeRuns(std::int64_t base, std::uint32_t type) const {
  for (const AttributeRecord& r : attributeRecords(base)) {
    // Asks by this record's name so Runs covers the whole attribute and not one record's part.
    if (r.type == type) return Runs(base, type, r.name);
  }
  return {};
}

FileShape Volume::shape(std::int64_t base) const {
  FileShape s;
  for (const AttributeRecord& r : attributeRecords(base)) {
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
  // A stack of directories with their path prefixes, depth first; the root's empty prefix gives
  // its children "\name".
  std::vector<std::pair<std::int64_t, std::u16string>> pending{{FILE_root, u""}};
  while (!pending.empty()) {
    auto [directory, prefix] = pending.back();
    pending.pop_back();
    InodePtr ni = OpenInode(get(), directory);
    std::vector<std::pair<std::u16string, std::int64_t>> entries;
    s64 pos = 0;
    if (ntfs_readdir(ni.get(), &pos, &entries, CollectEntry))
      throw std::runtime_error("libntfs-3g cannot list a directory");
    for (const auto& [name, record] : entries) {
      // A record already given a path keeps its first one, and the root is never listed again, so
      // each directory is pushed at most once.
      if (paths.count(record) != 0 || record == FILE_root) continue;
      std::u16string path = prefix + u"\\" + name;
      paths[record] = path;
      InodePtr child = OpenInode(get(), record);
      if (child->mrec->flags & MFT_RECORD_IS_DIRECTORY) pending.push_back({record, path});
    }
  }
  return paths;
}

}  // namespace vhtest::ntfstruth
