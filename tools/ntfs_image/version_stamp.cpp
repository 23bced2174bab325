/*
 * Overwrites the major and minor version bytes in place inside $Volume's resident volume
 * information attribute, then writes the record out. The attribute is found with a search context,
 * which is released before any error is thrown.
 */
#include "version_stamp.h"

#include "ntfs_writer.h"

namespace vh::ntfs_image {

void StampVersion(ntfs_volume* volume, std::uint8_t major, std::uint8_t minor) {
  ntfs_attr_search_ctx* search = ntfs_attr_get_search_ctx(volume->vol_ni, nullptr);
  if (search == nullptr) throw VolumeError("cannot search $Volume");
  // The value is edited only when it is resident and at least as long as a full
  // VOLUME_INFORMATION.
  const bool found =
      ntfs_attr_lookup(AT_VOLUME_INFORMATION, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, search) == 0 &&
      !search->attr->non_resident &&
      le32_to_cpu(search->attr->value_length) >= sizeof(VOLUME_INFORMATION);
  if (found) {
    auto* information = reinterpret_cast<VOLUME_INFORMATION*>(reinterpret_cast<std::uint8_t*>(search->attr) +
                                                              le16_to_cpu(search->attr->value_offset));
    information->major_ver = major;
    information->minor_ver = minor;
  }
  ntfs_attr_put_search_ctx(search);
  if (!found) throw VolumeError("$Volume has no volume information attribute");
  // The in-place edit is not yet known to libntfs-3g, so the inode is marked dirty before
  // ntfs_inode_sync writes the record.
  ntfs_inode_mark_dirty(volume->vol_ni);
  if (ntfs_inode_sync(volume->vol_ni) != 0) throw VolumeError("cannot write $Volume");
}

}  // namespace vh::ntfs_image
