/*
 * Builds a manifest entry for every file and directory that the tree walk reaches, leaving out
 * system files. Each entry holds the $STANDARD_INFORMATION times and flags plus the size and
 * SHA-256 of each data stream. For each walked entry the code opens the inode, reads its standard
 * information and lists its $DATA streams. It then reads each stream in pieces into a DigestPool,
 * which returns a future for the digest. Entries wait in a queue and are handed to visit strictly
 * in walk order, together with their own problems and the walk's problems.
 */
#include "volume_manifest.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <future>
#include <utility>

#include "ntfs_names.h"
#include "read_only_volume.h"
#include "digest_pool.h"
#include "volume_tree.h"

namespace vh::ntfs_check {
namespace {

// Each read buffer holds at most 1 MiB of a stream.
constexpr s64 kReadChunk = 1 << 20;
// Entries whose digests are still being made; the digest pool bounds their bytes.
constexpr std::size_t kPendingEntries = 4096;

// An entry read from the volume whose digests may still be on their way,
// with the problems met while reading it.
struct PendingEntry {
  ManifestEntry entry;
  std::vector<std::pair<std::string, std::future<std::string>>> digests;
  std::vector<std::string> problems;
};

bool Ready(const PendingEntry& pending) {
  for (const auto& [name, digest] : pending.digests) {
    // A zero-second wait only polls, so Ready never blocks the walk.
    if (digest.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  }
  return true;
}

struct StreamName {
  std::vector<ntfschar> units;
  std::string text;
};

// The names of the file's data streams: one per $DATA attribute, taking only
// the first piece of an attribute that is split over several records.
std::vector<StreamName> DataStreamNames(ntfs_inode* inode) {
  std::vector<StreamName> names;
  ntfs_attr_search_ctx* search = ntfs_attr_get_search_ctx(inode, nullptr);
  if (search == nullptr) return names;
  while (ntfs_attr_lookup(AT_DATA, nullptr, 0, CASE_SENSITIVE, 0, nullptr, 0, search) == 0) {
    const ATTR_RECORD* attribute = search->attr;
    // A non-resident piece that starts past VCN 0 continues a stream that is already listed.
    // Skipping it gives one name per stream.
    if (attribute->non_resident && sle64_to_cpu(attribute->lowest_vcn) != 0) continue;
    const auto* name = reinterpret_cast<const ntfschar*>(reinterpret_cast<const std::uint8_t*>(attribute) +
                                                         le16_to_cpu(attribute->name_offset));
    names.push_back(
        {std::vector<ntfschar>(name, name + attribute->name_length), NameToUtf8(name, attribute->name_length)});
  }
  ntfs_attr_put_search_ctx(search);
  return names;
}

// Reads the stream piece by piece and hands the pieces to the pool.
bool DigestStream(ntfs_inode* inode, StreamName& name, DigestPool& pool, StreamRecord& record,
                  std::future<std::string>& digest, std::string& why) {
  // An empty name opens the unnamed stream. Names are passed as their raw UTF-16 units, not as the
  // UTF-8 text.
  AttrPtr stream(ntfs_attr_open(inode, AT_DATA, name.units.empty() ? AT_UNNAMED : name.units.data(),
                                static_cast<u32>(name.units.size())));
  if (!stream) {
    why = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  auto hashed = pool.Start();
  for (s64 position = 0; position < stream->data_size;) {
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(kReadChunk, stream->data_size - position)));
    const s64 got = ntfs_attr_pread(stream.get(), position, static_cast<s64>(piece.size()), piece.data());
    // A zero-byte read also ends the loop, because otherwise position would never advance. Finish
    // is still called on the started digest, and its future is discarded.
    if (got <= 0) {
      why = "cannot read at byte " + std::to_string(position) + ": " + (got < 0 ? std::strerror(errno) : "no data");
      pool.Finish(hashed);
      return false;
    }
    piece.resize(static_cast<std::size_t>(got));
    pool.Add(hashed, std::move(piece));
    position += got;
  }
  // The size and the digest are set only after every byte has been read, so a failed stream leaves
  // both untouched.
  record.size = stream->data_size;
  digest = pool.Finish(hashed);
  return true;
}

// The times and attribute flags of the file's $STANDARD_INFORMATION.
bool ReadStandardInformation(ntfs_inode* inode, ManifestEntry& entry, std::string& why) {
  ntfs_attr_search_ctx* search = ntfs_attr_get_search_ctx(inode, nullptr);
  if (search == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  const bool found =
      ntfs_attr_lookup(AT_STANDARD_INFORMATION, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, search) == 0;
  const ATTR_RECORD* attribute = found ? search->attr : nullptr;
  // The value must reach at least through file_attributes, the last field read. A shorter or
  // non-resident value is reported instead.
  const bool whole =
      attribute != nullptr && !attribute->non_resident &&
      le32_to_cpu(attribute->value_length) >= offsetof(STANDARD_INFORMATION, file_attributes) + sizeof(u32);
  if (whole) {
    const auto* information = reinterpret_cast<const STANDARD_INFORMATION*>(
        reinterpret_cast<const std::uint8_t*>(attribute) + le16_to_cpu(attribute->value_offset));
    entry.times = {sle64_to_cpu(information->creation_time), sle64_to_cpu(information->last_data_change_time),
                   sle64_to_cpu(information->last_mft_change_time), sle64_to_cpu(information->last_access_time)};
    entry.attributes = le32_to_cpu(information->file_attributes);
  } else {
    why = found ? "$STANDARD_INFORMATION is not resident or too short" : "has no $STANDARD_INFORMATION";
  }
  ntfs_attr_put_search_ctx(search);
  return whole;
}

std::string StreamLabel(const std::string& path, const std::string& stream) {
  return stream.empty() ? path : path + ":" + stream;
}

}  // namespace

void ForEachManifestEntry(ntfs_volume* volume, std::vector<std::string>& problems,
                          const std::function<void(const ManifestEntry& entry)>& visit) {
  DigestPool pool;
  std::deque<PendingEntry> pending;
  // Entries go to visit in walk order, each once its digests are made.
  auto visitFirst = [&] {
    PendingEntry& first = pending.front();
    // get() blocks when a digest is not ready. This happens only when the front is released
    // because more than kPendingEntries entries are waiting, or in the final drain.
    for (auto& [name, digest] : first.digests) first.entry.streams[name].sha256 = digest.get();
    for (std::string& problem : first.problems) problems.push_back(std::move(problem));
    visit(first.entry);
    pending.pop_front();
  };
  // The walk's own problems keep their place among the entries' problems.
  std::vector<std::string> walkProblems;
  // Moves the problems the walk collected since the last entry into the given list, so they appear
  // just before that entry's own problems.
  auto keepWalkProblems = [&](std::vector<std::string>& into) {
    for (std::string& problem : walkProblems) into.push_back(std::move(problem));
    walkProblems.clear();
  };
  WalkTree(volume, walkProblems, [&](const TreeEntry& walked) {
    // Metadata entries get no manifest entry, but the walk still goes down into them.
    if (walked.isMetadata) return;
    PendingEntry& now = pending.emplace_back();
    keepWalkProblems(now.problems);
    now.entry = ManifestEntry{walked.path, walked.isDirectory, {}, {}, 0};
    InodePtr inode(ntfs_inode_open(volume, static_cast<MFT_REF>(walked.record)));
    if (!inode) {
      now.problems.push_back(walked.path + ": cannot open record " + std::to_string(walked.record) + ": " +
                             std::strerror(errno));
    } else {
      if (std::string why; !ReadStandardInformation(inode.get(), now.entry, why))
        now.problems.push_back(walked.path + ": " + why);
      for (StreamName& name : DataStreamNames(inode.get())) {
        StreamRecord stream;
        std::future<std::string> digest;
        std::string why;
        if (DigestStream(inode.get(), name, pool, stream, digest, why)) {
          now.entry.streams.emplace(name.text, stream);
          now.digests.emplace_back(name.text, std::move(digest));
        } else {
          now.problems.push_back(StreamLabel(walked.path, name.text) + ": " + why);
        }
      }
    }
    while (pending.size() > kPendingEntries || (!pending.empty() && Ready(pending.front()))) visitFirst();
  });
  while (!pending.empty()) visitFirst();
  // Problems the walk reported after the last entry are appended at the end.
  keepWalkProblems(problems);
}

}  // namespace vh::ntfs_check
