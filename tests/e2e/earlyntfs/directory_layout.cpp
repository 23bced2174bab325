/*
 * Finds where the root directory and the records from 12 on keep their non-resident attributes in
 * an NTFS image. ReadDirectoryLayout walks the in-use records marked in the MFT bitmap and hands
 * each to CollectRecord. CollectRecord decodes the mapping pairs through libntfs-3g into pieces
 * keyed by base record, type and name. The pieces are then put in virtual-cluster order and sorted
 * into directories, files and other attributes, which Clusters and OutsideBounds measure.
 */
#include "directory_layout.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <tuple>

#include "libntfs3g.h"

namespace vhtest::e2e {
namespace {

// Records 0 to 11, other than the root, are left out of the walk.
constexpr std::int64_t kRootRecord = 5;
constexpr std::int64_t kFirstUserRecord = 12;
constexpr std::uint16_t kInUse = 0x01;
constexpr std::uint16_t kDirectory = 0x02;

struct Piece {
  std::int64_t vcn;
  vhtest::NtfsRun run;
};

// The attribute a run belongs to: base record, type, name.
using AttributeKey = std::tuple<std::int64_t, std::uint32_t, std::u16string>;

// Appends a piece for every mapped run of each non-resident attribute in one record, keyed by the
// base record, so an extension record adds to its base's lists.
void CollectRecord(ntfs_volume* vol, const std::vector<std::uint8_t>& bytes, std::int64_t base,
                   std::map<AttributeKey, std::vector<Piece>>* pPieces) {
  const auto* mrec = reinterpret_cast<const MFT_RECORD*>(bytes.data());
  const char* p = reinterpret_cast<const char*>(mrec) + le16_to_cpu(mrec->attrs_offset);
  const char* end =
      reinterpret_cast<const char*>(mrec) + std::min<std::size_t>(le32_to_cpu(mrec->bytes_in_use), bytes.size());
  while (p + sizeof(ATTR_TYPES) + sizeof(u32) <= end) {
    const auto* attr = reinterpret_cast<const ATTR_RECORD*>(p);
    const u32 length = le32_to_cpu(attr->length);
    // A zero or overlong length would loop forever or read past the record, so the walk of this
    // record ends there.
    if (attr->type == AT_END || length == 0 || length > static_cast<std::size_t>(end - p)) break;
    if (attr->non_resident) {
      const auto* name = reinterpret_cast<const char16_t*>(p + le16_to_cpu(attr->name_offset));
      const AttributeKey key{base, le32_to_cpu(attr->type), std::u16string(name, attr->name_length)};
      runlist_element* rl = ntfs_mapping_pairs_decompress(vol, attr, nullptr);
      if (rl == nullptr) throw std::runtime_error("mapping pairs of record " + std::to_string(base) + " unreadable");
      for (runlist_element* run = rl; run->length != 0; ++run) {
        // Runs with a negative LCN, such as sparse holes, have no clusters on the volume and are
        // skipped.
        if (run->lcn >= 0) (*pPieces)[key].push_back({run->vcn, {run->lcn, run->length}});
      }
      std::free(rl);
    }
    p += length;
  }
}

}  // namespace

DirectoryLayout ReadDirectoryLayout(const std::string& image) {
  vhtest::NtfsReference volume(image);
  const std::vector<std::uint8_t> bitmap = volume.MftBitmap();
  std::map<AttributeKey, std::vector<Piece>> pieces;
  std::map<std::int64_t, bool> isDirectory;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(bitmap.size()) * 8; ++n) {
    if ((bitmap[n / 8] & (1 << (n % 8))) == 0) continue;
    const std::vector<std::uint8_t> bytes = volume.Record(n);
    if (bytes.size() < sizeof(MFT_RECORD)) continue;
    const auto* mrec = reinterpret_cast<const MFT_RECORD*>(bytes.data());
    if ((le16_to_cpu(mrec->flags) & kInUse) == 0) continue;
    const auto base = static_cast<std::int64_t>(MREF_LE(mrec->base_mft_record));
    // A base reference of 0 marks a base record; an extension record is filed under its base.
    const std::int64_t owner = base == 0 ? n : base;
    if (owner != kRootRecord && owner < kFirstUserRecord) continue;
    if (base == 0) isDirectory[n] = (le16_to_cpu(mrec->flags) & kDirectory) != 0;
    CollectRecord(volume.get(), bytes, owner, &pieces);
  }
  DirectoryLayout layout;
  for (auto& [key, list] : pieces) {
    // Pieces arrive in record order, not VCN order, when an attribute spans several records, so
    // they are sorted first.
    std::sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) { return a.vcn < b.vcn; });
    PlacedRuns placed{std::get<0>(key), {}};
    for (const Piece& piece : list) placed.runs.push_back(piece.run);
    const std::uint32_t type = std::get<1>(key);
    // A base record not met in the walk reads as not a directory here, so its streams land in
    // files.
    if (type == AT_DATA || type == AT_INDEX_ALLOCATION) {
      (isDirectory[placed.record] ? layout.directories : layout.files).push_back(placed);
    } else {
      layout.attributes.push_back(placed);
    }
  }
  return layout;
}

std::int64_t Clusters(const std::vector<PlacedRuns>& placed) {
  std::int64_t clusters = 0;
  for (const PlacedRuns& entry : placed) {
    for (const vhtest::NtfsRun& run : entry.runs) clusters += run.length;
  }
  return clusters;
}

// hi is inclusive: a run at LCN 10 of 5 clusters ends at 14, so it is inside for hi 14 and outside
// for hi 13.
bool OutsideBounds(const PlacedRuns& placed, std::int64_t lo, std::int64_t hi) {
  return std::any_of(placed.runs.begin(), placed.runs.end(),
                     [&](const vhtest::NtfsRun& run) { return run.lcn < lo || run.lcn + run.length - 1 > hi; });
}

}  // namespace vhtest::e2e
