// An NTFS image opened through libntfs-3g for reading only.
#pragma once

#include <memory>
#include <string>

#include "libntfs3g.h"
#include "ntfs_handles.h"

namespace vh::ntfs_check {

using libntfs3g::AttrPtr;
using libntfs3g::InodePtr;

// The volume is brought up only as far as its boot sector, $MFT, $MFTMirr
// and version: a full mount refuses a volume whose mirror differs from the
// MFT, and the checker must be able to look at such a volume and say so. The
// device is opened read-only, so nothing can be written to the image.
class ReadOnlyVolume {
 public:
  // The opened volume, or nullptr with error set to the reason.
  static std::unique_ptr<ReadOnlyVolume> Open(const std::string& path, std::string& error);
  ~ReadOnlyVolume();
  ReadOnlyVolume(const ReadOnlyVolume&) = delete;
  ReadOnlyVolume& operator=(const ReadOnlyVolume&) = delete;

  ntfs_volume* get() const { return volume_; }
  // The version $Volume states.
  int MajorVersion() const { return major_; }
  int MinorVersion() const { return minor_; }

 private:
  explicit ReadOnlyVolume(ntfs_volume* volume) : volume_(volume) {}
  bool LoadVersion(std::string& error);

  ntfs_volume* volume_;
  int major_ = 0;
  int minor_ = 0;
};

}  // namespace vh::ntfs_check
