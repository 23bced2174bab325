// A machine whose drive C: is a FAT volume made by fat-image (and mtools for
// the tests' own files), every file recorded by fat-check, one move made by
// fat_move_probe, and the volume checked by fat-check afterwards: every file
// as recorded through mtools, both FAT copies equal, fsck.fat satisfied.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fat_reference.h"
#include "run_program.h"
#include "temp_machine.h"

namespace vhtest::fatmove {

struct VolumeShape {
  int fatBits;
  const char* size;  // MiB
  int clusterBytes;
  const char* mix;  // fat-image's --mix
};

class FatMoveTest : public ::testing::Test {
 protected:
  void MakeVolume(const VolumeShape& shape);
  // A file of the tests' own through mtools ("DIR/NAME"), of that many clusters less a few bytes.
  void PutFile(const std::string& name, std::int64_t clusters, unsigned seed);
  // Every file as it is now, for Intact; and a copy of the image, for Restore.
  void Record();
  void Restore() const;

  ProgramResult Probe(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) const;
  // The probe's move fails with an error report and leaves every byte of the image as it was.
  void ExpectRefused(const std::vector<std::string>& args) const;
  // fat-check verify: every file as recorded, the volume consistent; leaked
  // clusters fail it unless allowed.
  ::testing::AssertionResult Intact(bool leaksAllowed = false) const;
  // fat-check verify of an image file with the recorded manifest.
  ProgramResult Verify(const std::string& image) const;
  // "FIRST:COUNT ..." of the object's clusters (cluster numbers from 2) as fat-check reads the FAT.
  std::string Extents(const std::string& path) const;
  // The same for every object with clusters, by path.
  std::map<std::string, std::string> AllExtents() const;
  // The last free run of n clusters that ends before LCN `below`; -1 when there is none.
  std::int64_t LastFreeRun(std::int64_t n, std::int64_t below = INT64_MAX) const;
  FatReference Reference() const { return ReadFatReference(image_, fatBits_); }
  const std::string& image() const { return image_; }
  const std::filesystem::path& machineDir() const { return machine_->dir(); }

 private:
  std::unique_ptr<TempMachine> machine_;
  std::string image_;
  std::string manifest_;
  std::string pristine_;  // the copy's path
  int fatBits_ = 16;
  int clusterBytes_ = 512;
};

// "--to" words for the probe: LCN:COUNT,LCN:COUNT.
std::string Records(const std::vector<std::pair<std::int64_t, std::int64_t>>& records);
// fat-check's "FIRST:COUNT ..." for the records.
std::string ExtentsOf(const std::vector<std::pair<std::int64_t, std::int64_t>>& records);
// The object's entry in AllExtents, or a text that names it as having no clusters.
std::string ExtentsIn(const std::map<std::string, std::string>& all, const std::string& path);

}  // namespace vhtest::fatmove
