// A machine whose drive C: is a real NTFS image, EarlyNtfs scheduled on it,
// booted by the machine command with the virtual clock, and the volume
// checked afterwards by ntfs-check and against a copy taken before the boot.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot_screens.h"
#include "ntfs_reference.h"
#include "temp_machine.h"

namespace vhtest::e2e {

// ntfs-report's figures: files whose data lies in more than one piece, and
// the free space's runs.
struct Fragmentation {
  std::int64_t files = 0;
  std::int64_t fragmented = 0;
  std::int64_t pieces = 0;
  std::int64_t freeClusters = 0;
  std::int64_t freeRuns = 0;
  std::int64_t largestFree = 0;
};

class EarlyNtfsBoot : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kImageBytes = 16 << 20;

  EarlyNtfsBoot();

  std::string image() const { return machine_.image('C'); }
  std::string dir() const { return machine_.dir().string(); }

  // A fresh mkntfs volume (NTFS 3.1) with 512-byte sectors.
  void MakeNtfs(int clusterBytes = 4096);
  // A copy of an ntfs-image volume of the mixes named, made once in the test
  // run and shared by the tests that ask for the same one.
  void CopySharedImage(const std::string& size, int clusterBytes, const std::string& mix);
  // A 32 MiB image of ntfs-image's demanding files, stamped NTFS 1.2 when asked.
  void MakeMixedImage(bool version12);
  // An ntfs-image volume: every mix when mix is null, else the mixes named
  // (comma-separated).
  void MakeImage(const std::string& size, int clusterBytes, const char* mix, bool version12);

  // Registry values through the machine command; entries joined by "\\0".
  void SetPagingFiles(const std::string& entries);
  void SetBootExecute(const std::string& entries);
  void CreateRegistryKey(const std::string& key);
  std::vector<std::string> BootExecute() const;
  // machine schedule DIR C: EarlyNtfs WORDS...
  void Schedule(const std::vector<std::string>& words);

  // The manifest of every stream on the volume, taken now.
  void RecordManifest();
  // On a damaged volume: the streams that read now, whatever else does not.
  void RecordReadableStreams();
  // Every stream that read then reads the same now, the marker's aside.
  void ExpectReadableStreamsIntact();
  // A copy of the image as it is now, before the boot.
  void KeepImage();
  // machine boot DIR --clock virtual ARGS..., which must write only the
  // expected errors.
  Boots Boot(const std::vector<std::string>& args, const std::string& errors = "");

  // ntfs-check finds every recorded stream unchanged (apart from the ignored
  // paths), no file lost or added, and the volume consistent.
  void ExpectFilesIntact(const std::vector<std::string>& ignored = {});
  // The image is byte for byte the kept copy.
  void ExpectImageUnchanged();
  // The image differs from the kept copy only where deleting the marker writes.
  void ExpectOnlyMarkerDeleted();

  // libntfs-3g mounts the volume and `ntfsfix -n` finds nothing to mend.
  void ExpectVolumeSound();
  // Whether ntfs-check finds the mirror's copy of record 0 differing from
  // record 0, and the mirror refreshed from record 0 as ntfsfix does it.
  bool MirrorStale() const;
  void RefreshMirror();
  // What ntfs-report finds on the volume now.
  Fragmentation Report() const;

  // The bytes of a file in the machine's folder drive A:.
  std::string FolderFile(const std::string& name) const;

  vhtest::TempMachine machine_;

 private:
  std::string Scratch(const std::string& name) const;
  std::vector<ByteRange> markerFootprint_;
};

// Pieces of a file's data: runs that do not continue the one before. A move
// may leave a file's runs back to back without joining them.
std::size_t Pieces(const std::vector<vhtest::NtfsRun>& runs);

// The first boot ran and restarted, the second went on to the system; the
// closing line may count the volume writes made.
inline bool RestartedOnce(const Boots& boots) {
  return boots.summary.rfind(kRestartedOnce.substr(0, kRestartedOnce.size() - 4), 0) == 0;
}

// The test name of a table case: the case's own name.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& c) const {
    return c.param.name;
  }
};

}  // namespace vhtest::e2e
