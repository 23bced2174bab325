#include "volume_manifest.h"

#include <cerrno>
#include <cstring>

#include "ntfs_names.h"
#include "read_only_volume.h"
#include "sha256.h"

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
    names.push_back({std::vector<ntfschar>(name, name + attribute->name_length),
                     NameToUtf8(name, attribute->name_length)});
  }
  ntfs_attr_put_search_ctx(search);
  return names;
}

bool DigestStream(ntfs_inode* inode, StreamName& name, StreamRecord& record, std::string& why) {
  AttrPtr stream(ntfs_attr_open(inode, AT_DATA, name.units.empty() ? AT_UNNAMED : name.units.data(),
                                static_cast<u32>(name.units.size())));
  if (!stream) {
    why = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  Sha256 digest;
  // Most streams are small: a buffer no larger than the stream saves filling a
  // whole chunk for each of them.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(kReadChunk, stream->data_size)));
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

std::string StreamLabel(const std::string& path, const std::string& stream) {
  return stream.empty() ? path : path + ":" + stream;
}

}  // namespace

Manifest ManifestOfTree(ntfs_volume* volume, const std::vector<TreeEntry>& tree, std::vector<std::string>& problems) {
  Manifest manifest;
  for (const TreeEntry& entry : tree) {
    if (entry.isMetadata) continue;
    FileRecord& file = manifest[entry.path];
    file.isDirectory = entry.isDirectory;
    InodePtr inode(ntfs_inode_open(volume, static_cast<MFT_REF>(entry.record)));
    if (!inode) {
      problems.push_back(entry.path + ": cannot open record " + std::to_string(entry.record) + ": " +
                         std::strerror(errno));
      continue;
    }
    for (StreamName& name : DataStreamNames(inode.get())) {
      StreamRecord stream;
      std::string why;
      if (DigestStream(inode.get(), name, stream, why)) {
        file.streams.emplace(name.text, stream);
      } else {
        problems.push_back(StreamLabel(entry.path, name.text) + ": " + why);
      }
    }
  }
  return manifest;
}

}  // namespace vh::ntfs_check
