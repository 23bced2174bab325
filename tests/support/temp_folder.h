// A fresh folder under the system's temporary folder, removed with all it
// holds when the test ends; and files read and written whole.
#pragma once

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
// Replaces the file's content with the bytes, creating the file if need be.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace vhtest
