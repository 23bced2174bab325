// What libntfs-3g itself reads on an NTFS image, independently of the code
// under test, and the changes tests make to an image through it. Plain C++
// types only, so that tests holding Windows types can use it; libntfs-3g's
// own headers stay in the sources that ask it further questions. Failures
// throw std::runtime_error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _ntfs_volume;

namespace vhtest {

struct NtfsFacts {
  std::uint64_t serialNumber = 0;
  std::int64_t numberSectors = 0;  // as the boot sector gives it
  std::int64_t totalClusters = 0;
  std::int64_t freeClusters = 0;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t bytesPerCluster = 0;
  std::uint32_t bytesPerRecord = 0;
  std::int64_t mftValidDataLength = 0;  // the initialized size of the MFT's data
  std::int64_t mftLcn = 0;
  std::int64_t mftMirrorLcn = 0;
  std::int64_t mftMirrorRecords = 0;  // how many of the first records the mirror holds
  std::int64_t mftZoneStart = 0;
  std::int64_t mftZoneEnd = 0;
  std::uint16_t volumeFlags = 0;
  std::u16string label;  // as stored in $Volume
};

struct NtfsRun {
  std::int64_t lcn;  // -1: a hole
  std::int64_t length;
  bool operator==(const NtfsRun&) const = default;
};

// Paths name a file from the root, '/'-separated ("dir/file" or
// "/dir/file"), with the names as stored.

// The image mounted read-only for as long as the object lives.
class NtfsReference {
 public:
  explicit NtfsReference(const std::string& image);
  ~NtfsReference();
  NtfsReference(const NtfsReference&) = delete;
  NtfsReference& operator=(const NtfsReference&) = delete;

  NtfsFacts Facts() const;
  // The data of $Bitmap, as stored.
  std::vector<std::uint8_t> ClusterBitmap() const;
  // The MFT's bitmap.
  std::vector<std::uint8_t> MftBitmap() const;
  // The record as libntfs-3g reads it through the MFT, fixups undone (one
  // whose fixups do not match comes back marked BAAD); empty when it
  // cannot be read.
  std::vector<std::uint8_t> Record(std::int64_t number) const;
  // Where on the image a byte of an MFT record lies, and where the mirror
  // holds the record's copy.
  std::int64_t RecordByteOffset(std::int64_t record, std::int64_t byte) const;
  std::int64_t MirrorRecordOffset(std::int64_t record) const;
  // The whole runlist of a file's attribute (the unnamed one when name is
  // empty); empty when the attribute is resident or the file has none.
  std::vector<NtfsRun> Runs(std::int64_t record, std::uint32_t type, const std::u16string& name = u"") const;

  std::int64_t RecordOf(const std::string& path) const;
  // The unnamed data stream of the file, or nothing when there is no file.
  std::optional<std::string> ReadFile(const std::string& path) const;
  // The file attributes of the standard information.
  std::uint32_t FileAttributes(std::int64_t record) const;

  // The mounted volume, for a test's own questions to libntfs-3g.
  _ntfs_volume* get() const { return volume_; }

 private:
  _ntfs_volume* volume_;
};

// Changes made through libntfs-3g: each mounts the image for writing and
// unmounts it again. Files and folders are made in an existing folder.
void MakeNtfsFolder(const std::string& image, const std::string& path);
// Appends to the file, creating it when it does not exist yet.
void AppendNtfsFile(const std::string& image, const std::string& path, const std::string& bytes);
// Sets the attributes of the standard information and of the file's names.
void SetNtfsFileAttributes(const std::string& image, const std::string& path, std::uint32_t attributes);
void DeleteNtfsFile(const std::string& image, const std::string& path);
// Sets the flags of the volume information (0x1: dirty).
void SetNtfsVolumeFlags(const std::string& image, std::uint16_t flags);
// Damage on purpose: the run of the file's unnamed data with this index
// among its runs (as Runs lists them) is made to start at lcn, its bytes
// copied there first when carried (so that the file reads as before);
// $Bitmap keeps its bits for both places.
void RemapNtfsRun(const std::string& image, const std::string& path, std::size_t run, std::int64_t lcn,
                  bool carryBytes);

}  // namespace vhtest
