#include "volume_manifest.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "ntfs_names.h"
#include "read_only_volume.h"
#include "sha256.h"
#include "volume_tree.h"

namespace vh::ntfs_check {
namespace {

constexpr s64 kReadChunk = 1 << 20;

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
    if (attribute->non_resident && sle64_to_cpu(attribute->lowest_vcn) != 0) continue;
    const auto* name = reinterpret_cast<const ntfschar*>(reinterpret_cast<const std::uint8_t*>(attribute) +
                                                         le16_to_cpu(attribute->name_offset));
    names.push_back(
        {std::vector<ntfschar>(name, name + attribute->name_length), NameToUtf8(name, attribute->name_length)});
  }
  ntfs_attr_put_search_ctx(search);
  return names;
}

// Reads the stream through buffer, which is kept from stream to stream.
bool DigestStream(ntfs_inode* inode, StreamName& name, std::vector<std::uint8_t>& buffer, StreamRecord& record,
                  std::string& why) {
  AttrPtr stream(ntfs_attr_open(inode, AT_DATA, name.units.empty() ? AT_UNNAMED : name.units.data(),
                                static_cast<u32>(name.units.size())));
  if (!stream) {
    why = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  Sha256 digest;
  const auto needed = static_cast<std::size_t>(std::min(kReadChunk, stream->data_size));
  if (buffer.size() < needed) buffer.resize(needed);
  for (s64 position = 0; position < stream->data_size;) {
    const s64 want = std::min(kReadChunk, stream->data_size - position);
    const s64 got = ntfs_attr_pread(stream.get(), position, want, buffer.data());
    if (got <= 0) {
      why = "cannot read at byte " + std::to_string(position) + ": " + (got < 0 ? std::strerror(errno) : "no data");
      return false;
    }
    digest.Update(std::span(buffer.data(), static_cast<std::size_t>(got)));
    position += got;
  }
  record.size = stream->data_size;
  record.sha256 = digest.FinishHex();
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
  std::vector<std::uint8_t> buffer;
  WalkTree(volume, problems, [&](const TreeEntry& walked) {
    if (walked.isMetadata) return;
    ManifestEntry entry{walked.path, walked.isDirectory, {}, {}, 0};
    InodePtr inode(ntfs_inode_open(volume, static_cast<MFT_REF>(walked.record)));
    if (!inode) {
      problems.push_back(walked.path + ": cannot open record " + std::to_string(walked.record) + ": " +
                         std::strerror(errno));
    } else {
      if (std::string why; !ReadStandardInformation(inode.get(), entry, why))
        problems.push_back(walked.path + ": " + why);
      for (StreamName& name : DataStreamNames(inode.get())) {
        StreamRecord stream;
        std::string why;
        if (DigestStream(inode.get(), name, buffer, stream, why)) {
          entry.streams.emplace(name.text, stream);
        } else {
          problems.push_back(StreamLabel(walked.path, name.text) + ": " + why);
        }
      }
    }
    visit(entry);
  });
}

}  // namespace vh::ntfs_check
