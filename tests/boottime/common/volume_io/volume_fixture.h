// A runtime test whose drive C: is a volume image made by the real tools and
// opened as the boot-time programs open it, with VolData describing it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fat_images.h"
#include "fat_reference.h"
#include "runtime_fixture.h"

class VolumeTest : public vhtest::RuntimeTest {
 protected:
  ~VolumeTest() override {
    if (VolData.hVolume != INVALID_HANDLE_VALUE) CloseHandle(VolData.hVolume);
  }

  std::string Image() const { return machine_.image('C'); }

  static HANDLE OpenVolume(DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFile(u"\\\\.\\C:", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_NO_BUFFERING, nullptr);
  }

  // VolData as the FAT program sets it up, the figures taken from the
  // tests' own reading of the image; the volume open for reading and writing.
  void UseFatVolume(const FatReference& ref, int fatBits) {
    VolData.FileSystem = fatBits == 32 ? FS_FAT32 : FS_FAT;
    VolData.BytesPerSector = ref.bytesPerSector;
    VolData.SectorsPerCluster = ref.sectorsPerCluster;
    VolData.BytesPerCluster = ref.bytesPerCluster();
    VolData.TotalClusters = ref.clusterCount;
    VolData.BitmapSize = (VolData.TotalClusters / 32 + (VolData.TotalClusters % 32 != 0 ? 1 : 0) + 1) * 32;
    VolData.FirstDataOffset = static_cast<ULONG>(ref.firstDataByte);
    VolData.hVolume = OpenVolume();
    ASSERT_NE(VolData.hVolume, INVALID_HANDLE_VALUE);
  }

  // Formats C: and sets VolData up for it.
  FatReference FormatAndUse(const vhtest::FatFormat& format) {
    vhtest::MakeFatImage(Image(), format);
    FatReference ref = ReadFatReference(Image(), format.fatBits);
    UseFatVolume(ref, format.fatBits);
    return ref;
  }

  // The volume bitmap block as the run sequence allocates it.
  void AllocateBitmapBlock() {
    ASSERT_TRUE(AllocateMemory(static_cast<DWORD>(VolData.BitmapSize / 8 + kVolumeBitmapHeader),
                               &VolData.hVolumeBitmap, nullptr));
  }

  // The LCN whose cluster starts with these bytes, found in the image itself.
  LONGLONG LcnOf(const FatReference& ref, const std::string& firstBytes) const {
    std::string image = vhtest::ReadFileBytes(Image());
    std::size_t at = image.find(firstBytes, ref.firstDataByte);
    if (at == std::string::npos) return -1;
    return static_cast<LONGLONG>((at - ref.firstDataByte) / ref.bytesPerCluster());
  }
};

// Bytes of a distinct pattern: every cluster-sized piece differs from the others.
inline std::string Pattern(std::size_t bytes, unsigned seed) {
  std::string text(bytes, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& c : text) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return text;
}
