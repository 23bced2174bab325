// Writes files and folders into a fresh FAT image through mtools, with
// contents and modification times that depend only on the seed and the path.
// Before each write the FAT32 hint of the next free cluster is forgotten, so
// that mtools fills the first free clusters: the holes the mixes leave.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mtools_runner.h"

namespace vh::fat_image {

struct NewFile {
  std::string path;  // in the volume, "/folder/name.txt"
  std::uint64_t size = 0;
};

class VolumeWriter {
 public:
  // The image must hold a fresh volume; scratch is an empty host folder for the files' contents.
  VolumeWriter(const std::string& image, std::uint64_t seed, std::filesystem::path scratch);

  std::uint32_t ClusterBytes() const { return clusterBytes_; }
  std::uint64_t seed() const { return seed_; }

  // Files of one folder, written in their order by one mtools call.
  void PutFiles(const std::string& folder, const std::vector<NewFile>& files);
  void PutFile(const NewFile& file);
  void MakeFolder(const std::string& path);
  void Delete(const std::vector<std::string>& paths);
  // mattrib's words, such as "+h" or "-a".
  void SetAttributes(const std::string& path, const std::vector<std::string>& changes);

 private:
  void ForgetNextFreeHint();
  std::string HostCopy(const NewFile& file, std::size_t index);

  std::string image_;
  std::uint64_t seed_;
  std::filesystem::path scratch_;
  fat::MtoolsRunner mtools_;
  std::uint32_t clusterBytes_ = 0;
};

}  // namespace vh::fat_image
