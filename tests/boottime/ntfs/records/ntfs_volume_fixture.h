// A test process bound to a machine whose drive C: is a real NTFS image,
// with the volume initialized exactly as a run initializes it, and the
// same image open to libntfs-3g for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ntfs_truth.h"
#include "offnsubs.h"
#include "temp_machine.h"

namespace vhtest::ntfsrecords {

struct ImageRecipe {
  const char* name;
  std::int64_t megabytes;
  std::int64_t clusterBytes;
  bool filled;  // with every mix of the image maker; otherwise a fresh mkntfs volume
};
std::string RecipeName(const ::testing::TestParamInfo<ImageRecipe>& info);

// Clears what the record layer keeps between calls and the program's
// globals a run starts from.
void ResetRecordLayer();

class NtfsVolumeTest : public ::testing::Test {
 protected:
  NtfsVolumeTest();
  ~NtfsVolumeTest() override;

  // Makes the image, lets `prepare` add to it, and initializes the volume
  // (Initialize, InitializeDefrag).
  void Load(const ImageRecipe& recipe, const std::function<void(const std::string&)>& prepare = {});
  // Releases everything as the exit routine does; the image is then complete on disk.
  void Release();
  const std::string& image() const { return image_; }
  // Records every stream's checksum with the independent checker.
  void RecordManifest();
  const std::string& manifest() const { return manifest_; }
  // Every stream reads back as recorded, ntfs-check and `ntfsfix -n` find
  // the volume consistent.
  ::testing::AssertionResult VolumeIntact() const;
  // As VolumeIntact, but ntfs-check must report exactly these changes.
  ::testing::AssertionResult VolumeIntactBut(const std::string& changes) const;
  vhtest::ntfstruth::Volume& truth() const { return *truth_; }
  const BYTE* MftBitmap() const;
  // The record through GetFrs into the current file's buffer; FALSE when it fails.
  BOOL Fetch(LONGLONG* pRecord) const;

 private:
  std::unique_ptr<vhtest::TempMachine> machine_;
  std::unique_ptr<vhtest::ntfstruth::Volume> truth_;
  std::string image_;
  std::string manifest_;
  bool loaded_ = false;
};

// The image's bytes.
std::string ImageBytes(const std::string& image);

// ntfs-check finds every stream as the manifest records it (leaked clusters
// allowed), libntfs-3g mounts the image and `ntfsfix -n` finds nothing to mend.
::testing::AssertionResult VolumeConsistent(const std::string& image, const std::string& manifest);

}  // namespace vhtest::ntfsrecords
