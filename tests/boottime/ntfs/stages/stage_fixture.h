// A machine whose drive C: is a real NTFS image, one stage run on it by
// stage_probe, and what must hold afterwards: every stream as recorded
// before (ntfs-check), a libntfs-3g mount and `ntfsfix -n` finding nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ntfs_reference.h"
#include "run_program.h"
#include "temp_machine.h"

namespace vhtest::ntfsstages {

class StageTest : public ::testing::Test {
 protected:
  explicit StageTest(std::uint64_t imageBytes = 16 << 20);

  // An image by the image maker: the words after "create IMAGE".
  void MakeImage(const std::vector<std::string>& words);
  // A fresh mkntfs volume with this cluster size.
  void MakeEmptyImage(int clusterBytes);
  // Records every stream and keeps the image's bytes for Restore.
  void Record();
  void Restore() const;
  // Whether the image holds the bytes Record kept.
  bool Unchanged() const;

  vhtest::ProgramResult Probe(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) const;
  ::testing::AssertionResult Consistent() const;

  const std::string& image() const { return image_; }
  const std::string& manifest() const { return manifest_; }
  const vhtest::TempMachine& machine() const { return machine_; }

  // The image's MFT runs as libntfs-3g reads them, merged where they touch.
  std::vector<vhtest::NtfsRun> MftRuns() const;
  // Whether the mirror's copy of record 0 holds the same bytes as record 0 on
  // disk (record 0 lies at the MFT's first cluster, which never moves).
  bool MirrorMatches() const;
  // Writes the mirror's copy of record 0 over record 0.
  void RecordZeroFromMirror() const;

 private:
  vhtest::TempMachine machine_;
  std::string image_;
  std::string manifest_;
  std::string pristine_;
};

// A closing line as the stages show it: padded with blanks and cut to 75 characters.
std::string ClosingLine(const std::string& text);

}  // namespace vhtest::ntfsstages
