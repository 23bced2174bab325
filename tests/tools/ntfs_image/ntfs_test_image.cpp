/*
 * Helpers for tests that run the NTFS image tools and then inspect or damage what they made.
 * Programs run through RunProgram. ScratchFolder owns a fresh temporary folder for its lifetime.
 * MountedImage holds one libntfs-3g volume from construction until its destructor unmounts it, so
 * the InodePtr and AttrPtr handles it returns should not outlive it. Runs and RecordByteOffset
 * turn the volume's runlists into cluster and byte positions, which FlipByte can then corrupt
 * directly in the image file.
 */
#include "ntfs_test_image.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vhtest {
namespace {

// Widens each byte to one little-endian UTF-16 unit, so only ASCII names convert correctly; "ab"
// gives the two units 0x0061 and 0x0062, while a multi-byte UTF-8 character becomes several wrong
// units.
std::vector<ntfschar> Unicode(const std::string& name) {
  std::vector<ntfschar> units;
  for (char c : name) units.push_back(cpu_to_le16(static_cast<std::uint16_t>(static_cast<unsigned char>(c))));
  return units;
}

std::string FindHostProgram(const std::string& name) {
  // PATH entries come first and the fixed system folders are appended after them, so a copy found
  // in PATH wins; an unset PATH searches only the system folders.
  std::string folders = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream entries(folders);
  for (std::string folder; std::getline(entries, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    // Empty entries, as in "::/bin", are skipped rather than meaning the current folder.
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("cannot find " + name);
}

}  // namespace

ProgramResult RunNtfsImage(const std::vector<std::string>& args) { return RunProgram(NTFS_IMAGE_TOOL, args); }

ProgramResult RunNtfsCheck(const std::vector<std::string>& args) { return RunProgram(NTFS_CHECK_TOOL, args); }

ProgramResult RunHostProgram(const std::string& name, const std::vector<std::string>& args) {
  return RunProgram(FindHostProgram(name), args);
}

ScratchFolder::ScratchFolder() {
  // mkdtemp replaces the trailing XXXXXX in place, so it needs this writable buffer; the string
  // then holds the created folder's name.
  std::string pattern = (std::filesystem::temp_directory_path() / "ntfs-tools-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Removal errors are swallowed so the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

MountedImage::MountedImage(const std::string& image, bool writable)
    : volume_(ntfs_mount(image.c_str(), writable ? NTFS_MNT_NONE : NTFS_MNT_RDONLY)) {
  // errno is read straight after the failed mount, before any other call can change it.
  if (volume_ == nullptr) throw std::runtime_error("cannot mount " + image + ": " + std::strerror(errno));
}

MountedImage::~MountedImage() { ntfs_umount(volume_, FALSE); }

InodePtr MountedImage::Open(const std::string& path) const {
  InodePtr inode(ntfs_pathname_to_inode(volume_, nullptr, path.c_str()));
  if (!inode) throw std::runtime_error("cannot open " + path);
  return inode;
}

InodePtr MountedImage::OpenIn(ntfs_inode* directory, const std::string& name) const {
  InodePtr inode(ntfs_pathname_to_inode(volume_, directory, name.c_str()));
  if (!inode) throw std::runtime_error("cannot open " + name);
  return inode;
}

AttrPtr MountedImage::Attribute(ntfs_inode* inode, ATTR_TYPES type, const std::string& name) const {
  std::vector<ntfschar> units = Unicode(name);
  // An empty name selects the unnamed stream, AT_UNNAMED with length 0, which is the default of
  // Attribute.
  AttrPtr attribute(ntfs_attr_open(inode, type, units.empty() ? AT_UNNAMED : units.data(),
                                   static_cast<u32>(units.size())));
  if (!attribute) throw std::runtime_error("cannot open an attribute of record " + std::to_string(inode->mft_no));
  return attribute;
}

std::vector<ClusterRun> MountedImage::Runs(const std::string& path, const std::string& stream) const {
  InodePtr inode = Open(path);
  AttrPtr data = Attribute(inode.get(), AT_DATA, stream);
  std::vector<ClusterRun> runs;
  // A resident data attribute has no clusters, so it yields an empty list rather than an error.
  if (!NAttrNonResident(data.get())) return runs;
  if (ntfs_attr_map_whole_runlist(data.get()) != 0) throw std::runtime_error("cannot map the runlist of " + path);
  // The runlist ends at the element of length zero; holes are copied as well, with their negative
  // lcn.
  for (const runlist_element* run = data->rl; run->length != 0; ++run)
    runs.push_back({run->vcn, run->lcn, run->length});
  return runs;
}

std::int64_t MountedImage::RecordByteOffset(std::int64_t record, std::int64_t byte) const {
  // The record's byte is located through $MFT's own runlist, so a fragmented MFT is handled. For
  // example, record 3, byte 10, 1024-byte records and 4096-byte clusters give position 3082, which
  // is VCN 0 at offset 3082 inside that cluster's LCN.
  const std::int64_t position = record * volume_->mft_record_size + byte;
  const LCN lcn = ntfs_attr_vcn_to_lcn(volume_->mft_na, position / ClusterSize());
  if (lcn < 0) throw std::runtime_error("MFT record " + std::to_string(record) + " has no cluster");
  return lcn * ClusterSize() + position % ClusterSize();
}

std::vector<ClusterRun> AllocatedRuns(const std::vector<ClusterRun>& runs) {
  std::vector<ClusterRun> allocated;
  for (const ClusterRun& run : runs) {
    if (run.lcn >= 0) allocated.push_back(run);
  }
  return allocated;
}

void FlipByte(const std::string& file, std::int64_t offset) {
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekg(offset);
  // An offset at or past the end makes get fail, and the failed stream makes the check after put
  // throw.
  const int byte = stream.get();
  stream.seekp(offset);
  stream.put(static_cast<char>(~byte));
  if (!stream) throw std::runtime_error("cannot change " + file);
}

}  // namespace vhtest
