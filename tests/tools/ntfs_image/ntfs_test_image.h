// What the tests of the NTFS image maker and checker share: running the
// tools, a scratch folder, and direct access to an image through libntfs-3g
// for looking at what was made and for damaging it on purpose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ntfs_handles.h"
#include "run_program.h"

namespace vhtest {

using vh::libntfs3g::AttrPtr;
using vh::libntfs3g::InodePtr;

ProgramResult RunNtfsImage(const std::vector<std::string>& args);
ProgramResult RunNtfsCheck(const std::vector<std::string>& args);
// A program of the host (searched in PATH and the sbin folders).
ProgramResult RunHostProgram(const std::string& name, const std::vector<std::string>& args);

// A fresh folder, removed with what it holds when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct ClusterRun {
  std::int64_t vcn;
  std::int64_t lcn;  // negative for a hole
  std::int64_t length;
};

// An image mounted through libntfs-3g, read-only unless asked otherwise.
class MountedImage {
 public:
  explicit MountedImage(const std::string& image, bool writable = false);
  ~MountedImage();
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  ntfs_volume* get() const { return volume_; }
  std::int64_t ClusterSize() const { return volume_->cluster_size; }
  // libntfs-3g must not have an inode open twice: open what lies below an
  // open directory through that directory.
  InodePtr Open(const std::string& path) const;
  InodePtr OpenIn(ntfs_inode* directory, const std::string& name) const;
  AttrPtr Attribute(ntfs_inode* inode, ATTR_TYPES type, const std::string& name = "") const;
  // The runlist of the path's data stream (named when stream is given).
  std::vector<ClusterRun> Runs(const std::string& path, const std::string& stream = "") const;
  // Where on the image a byte of an MFT record lies.
  std::int64_t RecordByteOffset(std::int64_t record, std::int64_t byte) const;

 private:
  ntfs_volume* volume_;
};

// The runs of a runlist that hold clusters.
std::vector<ClusterRun> AllocatedRuns(const std::vector<ClusterRun>& runs);

// Inverts the bits of one byte of a file.
void FlipByte(const std::string& file, std::int64_t offset);

}  // namespace vhtest
