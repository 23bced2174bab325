// A fresh folder under the system's temporary folder, removed with all it
// holds when the test ends; and files read and written whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vhtest {

class TempFolder {
 public:
  // Made with mkdtemp, so no two tests ever share a folder.
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Up to `count` bytes from `offset` on: fewer at the file's end, empty when it cannot be read.
std::string ReadFileRange(const std::filesystem::path& path, std::uint64_t offset, std::size_t count);
// Replaces the file's content with the bytes, creating the file if need be.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// Whether the file holds exactly these bytes, or two files the same bytes.
// Compared piece by piece: an image of tens of mebibytes is not copied whole
// into memory again for each comparison.
bool FileHoldsBytes(const std::filesystem::path& path, const std::string& bytes);
bool SameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vhtest
