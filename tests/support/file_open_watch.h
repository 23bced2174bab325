// Watches one host file (through inotify) and tells whether any process
// opened it for writing while the watch lived, whether or not it wrote: the
// way a test sees that a program never opened a volume image for its work.
#pragma once

#include <string>

namespace vhtest {

class FileOpenWatch {
 public:
  explicit FileOpenWatch(const std::string& path);
  ~FileOpenWatch();
  FileOpenWatch(const FileOpenWatch&) = delete;
  FileOpenWatch& operator=(const FileOpenWatch&) = delete;

  // Whether the file was opened for writing (and closed again) since the
  // watch began.
  bool OpenedForWriting();

 private:
  int fd_;
};

}  // namespace vhtest
