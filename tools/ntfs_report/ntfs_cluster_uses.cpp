#include "ntfs_cluster_uses.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace vh::tools {
namespace {

// The parent directory and the name of the file's first name attribute.
bool FirstName(ntfs_inode* ni, MFT_REF* pParent, std::string* pName) {
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
  if (ctx == nullptr) return false;
  const bool found = ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx) == 0;
  if (found) {
    const auto* fn = reinterpret_cast<const FILE_NAME_ATTR*>(reinterpret_cast<const char*>(ctx->attr) +
                                                             le16_to_cpu(ctx->attr->value_offset));
    *pParent = MREF_LE(fn->parent_directory);
    // The name is copied out of the packed record before it is converted.
    std::vector<ntfschar> chars(fn->file_name_length);
    std::memcpy(chars.data(), reinterpret_cast<const char*>(fn) + offsetof(FILE_NAME_ATTR, file_name),
                chars.size() * sizeof(ntfschar));
    char* name = nullptr;
    if (ntfs_ucstombs(chars.data(), static_cast<int>(chars.size()), &name, 0) > 0) {
      *pName = name;
      std::free(name);
    }
  }
  ntfs_attr_put_search_ctx(ctx);
  return found;
}

bool InMoreThanOnePiece(ntfs_inode* ni, ATTR_TYPES type, ntfschar* name, u32 nameLength) {
  ntfs_attr* na = ntfs_attr_open(ni, type, name, nameLength);
  if (na == nullptr) return false;
  const bool fragmented = NAttrNonResident(na) && Pieces(na) > 1;
  ntfs_attr_close(na);
  return fragmented;
}

ClusterUse UseOf(ntfs_inode* ni, long long mref) {
  if (mref == FILE_MFT) return ClusterUse::kMft;
  MFT_REF parent = 0;
  std::string name;
  const bool named = FirstName(ni, &parent, &name);
  if ((mref < FILE_first_user && mref != FILE_root) || (named && parent == FILE_Extend)) return ClusterUse::kMetadata;
  if ((ni->mrec->flags & MFT_RECORD_IS_DIRECTORY) != 0) {
    return InMoreThanOnePiece(ni, AT_INDEX_ALLOCATION, NTFS_INDEX_I30, 4) ? ClusterUse::kFragmentedDirectory
                                                                          : ClusterUse::kDirectory;
  }
  if (named && parent == FILE_root && strcasecmp(name.c_str(), "pagefile.sys") == 0) return ClusterUse::kPagingFile;
  return InMoreThanOnePiece(ni, AT_DATA, AT_UNNAMED, 0) ? ClusterUse::kFragmentedFile : ClusterUse::kContiguousFile;
}

// An attribute of a file or directory that is neither its data nor its
// index: these show apart, where the directory stages gather them.
bool IsUsersAttribute(ClusterUse use, ATTR_TYPES type) {
  const bool usersFile = use == ClusterUse::kContiguousFile || use == ClusterUse::kFragmentedFile ||
                         use == ClusterUse::kDirectory || use == ClusterUse::kFragmentedDirectory;
  return usersFile && type != AT_DATA && type != AT_INDEX_ALLOCATION;
}

// Paints the clusters of every non-resident attribute in the record, a
// base record or an extension record of a file with an attribute list.
void PaintRecord(ntfs_volume* vol, const MFT_RECORD* mrec, ClusterUse use, std::vector<ClusterUse>& uses) {
  const char* p = reinterpret_cast<const char*>(mrec) + le16_to_cpu(mrec->attrs_offset);
  const char* end =
      reinterpret_cast<const char*>(mrec) + std::min(le32_to_cpu(mrec->bytes_in_use), vol->mft_record_size);
  while (p + sizeof(ATTR_TYPES) + sizeof(u32) <= end) {
    const auto* attr = reinterpret_cast<const ATTR_RECORD*>(p);
    const u32 length = le32_to_cpu(attr->length);
    if (attr->type == AT_END || length == 0 || length > static_cast<std::size_t>(end - p)) break;
    runlist_element* rl = attr->non_resident ? ntfs_mapping_pairs_decompress(vol, attr, nullptr) : nullptr;
    const ClusterUse attrUse = IsUsersAttribute(use, attr->type) ? ClusterUse::kAttribute : use;
    for (runlist_element* run = rl; run != nullptr && run->length != 0; ++run) {
      if (run->lcn < 0) continue;
      for (LCN lcn = run->lcn; lcn < run->lcn + run->length && lcn < static_cast<LCN>(uses.size()); ++lcn) {
        uses[static_cast<std::size_t>(lcn)] = attrUse;
      }
    }
    std::free(rl);
    p += length;
  }
}

// Allocated clusters first show as reached by nothing; free ones in the MFT zone as the zone.
void PaintBitmap(ntfs_volume* vol, std::vector<ClusterUse>& uses) {
  unsigned char buffer[4096];
  for (s64 pos = 0; pos * 8 < vol->nr_clusters; pos += static_cast<s64>(sizeof buffer)) {
    const s64 got = ntfs_attr_pread(vol->lcnbmp_na, pos, sizeof buffer, buffer);
    if (got <= 0) break;
    for (s64 bit = 0; bit < got * 8 && pos * 8 + bit < vol->nr_clusters; ++bit) {
      const s64 lcn = pos * 8 + bit;
      if ((buffer[bit >> 3] >> (bit & 7)) & 1) {
        uses[static_cast<std::size_t>(lcn)] = ClusterUse::kUnowned;
      } else if (lcn >= vol->mft_zone_start && lcn < vol->mft_zone_end) {
        uses[static_cast<std::size_t>(lcn)] = ClusterUse::kMftZone;
      }
    }
  }
}

}  // namespace

long long Pieces(ntfs_attr* na) {
  if (ntfs_attr_map_whole_runlist(na) != 0 || na->rl == nullptr) return 0;
  long long pieces = 0;
  LCN next = -1;
  for (runlist_element* rl = na->rl; rl->length != 0; ++rl) {
    if (rl->lcn < 0) continue;
    if (rl->lcn != next) ++pieces;
    next = rl->lcn + rl->length;
  }
  return pieces;
}

std::vector<ClusterUse> NtfsClusterUses(ntfs_volume* vol) {
  std::vector<ClusterUse> uses(static_cast<std::size_t>(vol->nr_clusters), ClusterUse::kFree);
  PaintBitmap(vol, uses);
  const long long records = vol->mft_na->initialized_size >> vol->mft_record_size_bits;
  for (long long mref = 0; mref < records; ++mref) {
    // Read as a record, since an extension record does not open as an inode;
    // its attributes take the colour of the file they belong to.
    MFT_RECORD* mrec = nullptr;
    if (ntfs_file_record_read(vol, static_cast<MFT_REF>(mref), &mrec, nullptr) != 0) continue;
    if ((mrec->flags & MFT_RECORD_IN_USE) != 0) {
      const auto base = static_cast<long long>(MREF_LE(mrec->base_mft_record));
      const long long owner = base == 0 ? mref : base;
      ntfs_inode* ni = ntfs_inode_open(vol, static_cast<MFT_REF>(owner));
      if (ni != nullptr) {
        PaintRecord(vol, mrec, UseOf(ni, owner), uses);
        ntfs_inode_close(ni);
      }
    }
    std::free(mrec);
  }
  return uses;
}

}  // namespace vh::tools
