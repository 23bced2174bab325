// FAT16 and FAT32 image files made and inspected by the real tools: mkfs.fat
// formats, mtools copies files in and out, fsck.fat checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vhtest {

struct FatFormat {
  int fatBits = 16;  // 16 or 32
  std::uint64_t bytes = 4u << 20;
  int sectorsPerCluster = 1;
  std::string label;  // no label when empty
  std::uint32_t serial = 0x1234ABCD;
};

// A small volume of that FAT width with 512-byte clusters: 8 MiB for FAT16,
// 34 MiB for FAT32 (mtools takes a volume of fewer than 65,525 clusters for
// FAT16). Image files are sparse: only the written parts take room.
FatFormat SmallFatFormat(int fatBits);

// Formats the image file afresh; it is cut or grown to the size first.
void MakeFatImage(const std::string& image, const FatFormat& format);

// Files and folders by their path in the volume, "DIR/FILE.TXT".
void PutFatFile(const std::string& image, const std::string& name, const std::string& content);
std::string GetFatFile(const std::string& image, const std::string& name);
void DeleteFatFile(const std::string& image, const std::string& name);
void MakeFatFolder(const std::string& image, const std::string& name);
// mattrib's words, such as "+r" or "+h".
void SetFatAttributes(const std::string& image, const std::string& name, const std::string& change);

// Every file and folder of the volume as mtools names them, with full
// paths ("/Sub Dir/", "/Sub Dir/Zudozeze.dat"), long names where there are;
// hidden and system files are not listed.
std::vector<std::string> ListFatTree(const std::string& image);
// The listing mtools gives of one folder ("" the root): short names, sizes, long names.
std::string FatFolderListing(const std::string& image, const std::string& folder);
// The free bytes mtools counts.
std::uint64_t FatFreeBytes(const std::string& image);

// fsck.fat's verdict without repairs: empty when the volume is sound,
// otherwise what fsck.fat reported.
std::string FatCheckFindings(const std::string& image);

}  // namespace vhtest
