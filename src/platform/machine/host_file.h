// Files and folders of a folder drive, reached through the host file system,
// and the console streams of a process.
#pragma once

#include <string>

#include "machine/kernel_object.h"

namespace vh {

class HostFile : public FileObject {
 public:
  HostFile(int fd, std::string path, ACCESS_MASK access, ULONG share, bool directory, bool deleteOnClose);
  ~HostFile() override;

  const std::string& path() const { return path_; }
  ULONG share() const { return share_; }
  bool directory() const { return directory_; }

  NTSTATUS Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Flush() override;
  NTSTATUS QuerySize(std::uint64_t& size) override;

 private:
  int fd_;
  std::string path_;
  ULONG share_;
  bool directory_;
  bool deleteOnClose_;
  std::int64_t position_ = 0;
};

// Standard input, output or error of the process.
class ConsoleStream : public FileObject {
 public:
  ConsoleStream(int fd, ACCESS_MASK access) : FileObject(access), fd_(fd) {}
  NTSTATUS Read(void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Write(const void* buffer, std::uint32_t length, std::int64_t offset, std::uint32_t& done) override;
  NTSTATUS Flush() override;

 private:
  int fd_;
};

// The status a failed host call stands for.
NTSTATUS StatusFromErrno(int error);

}  // namespace vh
